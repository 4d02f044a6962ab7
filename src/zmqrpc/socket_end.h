#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

#include <zmq.hpp>

namespace zmqrpc {

// The end of a closed socket. ZeroMQ destroys a closed socket in the
// background, on its reaper thread, and until then the socket dials its
// endpoint again whenever the peer is away: a closed connection must not
// reach whatever listens there next. The socket's monitor, started with
// ZMQ_EVENT_MONITOR_STOPPED, reports its destruction to the monitor's reader
// with a blocking send on the reaper thread, so that reader must never go
// before the report has come: a report with no reader left would stop the
// reaper, and with it every later socket destruction of the context.

// Whether a socket connected to `endpoint` dials it again by itself, and so
// is waited for when closed: every transport but inproc, where nothing dials
// (and a socket whose peer was never bound there is destroyed only with its
// context, so it is not waited for).
bool dials_again(std::string_view endpoint);

// Reads one report of a monitor; returns its event number (ZMQ_EVENT_*).
// Blocks until one comes; throws zmq::error_t once the context is terminated.
std::uint16_t read_monitor_event(zmq::socket_t& reader);

// Takes the reader of a socket just closed and reads its reports until the
// socket's destruction (ZMQ_EVENT_MONITOR_STOPPED), at most until `give_up`;
// a signal is no give-up. True when the socket is gone, or its context was
// terminated, which ends every socket in it (or the reader failed otherwise,
// after which no report can come through it). On a give-up the reader is not
// closed: a thread of its own reads on until the report comes or the context
// ends.
bool await_socket_end(std::unique_ptr<zmq::socket_t> reader,
                      std::chrono::steady_clock::time_point give_up);

}  // namespace zmqrpc
