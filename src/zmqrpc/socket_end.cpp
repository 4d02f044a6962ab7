#include "zmqrpc/socket_end.h"

#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "zmqrpc/check.h"
#include "zmqrpc/message_iterator.h"

namespace zmqrpc {

namespace {

// Reads a given-up reader's reports until the socket's end or the context's,
// then closes it. On a thread of its own, which lives exactly that long:
// the report may come after every owner of the reader has gone, and the
// context may be anyone's, so nothing else is sure to be there to read it.
void read_until_socket_end(std::unique_ptr<zmq::socket_t> reader) {
  try {
    std::thread([owned = std::move(reader)] {
      pthread_setname_np(pthread_self(), "socket end");
      try {
        while (read_monitor_event(*owned) != ZMQ_EVENT_MONITOR_STOPPED) {
        }
      } catch (const zmq::error_t&) {
        // The reader failed: its context was terminated, which ends its
        // sockets, or (never seen) it is broken otherwise, and no report
        // can come through it either way.
      }
    }).detach();
  } catch (const std::system_error& e) {
    log_error(std::string("a closed socket's reports are not read on: ") + e.what());
  }
}

}  // namespace

bool dials_again(std::string_view endpoint) { return !endpoint.starts_with("inproc://"); }

std::uint16_t read_monitor_event(zmq::socket_t& reader) {
  message_iterator event(&reader);
  const zmq::message_t& first = event.next();
  std::uint16_t number = 0;
  if (first.size() >= sizeof number) std::memcpy(&number, first.data(), sizeof number);
  return number;
}

bool await_socket_end(std::unique_ptr<zmq::socket_t> reader,
                      std::chrono::steady_clock::time_point give_up) {
  try {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          give_up - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      zmq_pollitem_t item{reader->handle(), 0, ZMQ_POLLIN, 0};
      const int ready = zmq_poll(&item, 1, static_cast<long>(left.count()));
      if (ready < 0) {
        if (zmq_errno() == EINTR) continue;
        throw zmq::error_t();
      }
      if (ready > 0 && read_monitor_event(*reader) == ZMQ_EVENT_MONITOR_STOPPED) return true;
    }
  } catch (const zmq::error_t&) {
    // Any failure of the reader ends the wait as the socket's end. The one
    // that comes is a terminated context (ETERM), which ends every socket in
    // it; another (a reader that is no socket, a fault of ours) leaves no
    // report to wait for, and a thread reading on would fail the same way.
    return true;
  }
  read_until_socket_end(std::move(reader));
  return false;
}

}  // namespace zmqrpc
