#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "zmqrpc/proto/zmqrpc.pb.h"
#include "zmqrpc/sync_event.h"

namespace zmqrpc {

class pending_call;

using status_code = rpc_response_header::status_code;

// The call states and application error codes by their short names
// (status::OK, application_error_code::NO_SUCH_METHOD).
namespace status {
inline constexpr status_code OK = rpc_response_header::OK;
inline constexpr status_code INACTIVE = rpc_response_header::INACTIVE;
inline constexpr status_code ACTIVE = rpc_response_header::ACTIVE;
inline constexpr status_code CANCELLED = rpc_response_header::CANCELLED;
inline constexpr status_code APPLICATION_ERROR = rpc_response_header::APPLICATION_ERROR;
inline constexpr status_code DEADLINE_EXCEEDED = rpc_response_header::DEADLINE_EXCEEDED;
inline constexpr status_code TERMINATED = rpc_response_header::TERMINATED;
}  // namespace status

namespace application_error_code {
using code = rpc_response_header::application_error_code;
inline constexpr code NO_ERROR = rpc_response_header::NO_ERROR;
inline constexpr code INVALID_HEADER = rpc_response_header::INVALID_HEADER;
inline constexpr code NO_SUCH_SERVICE = rpc_response_header::NO_SUCH_SERVICE;
inline constexpr code NO_SUCH_METHOD = rpc_response_header::NO_SUCH_METHOD;
inline constexpr code INVALID_MESSAGE = rpc_response_header::INVALID_MESSAGE;
inline constexpr code METHOD_NOT_IMPLEMENTED = rpc_response_header::METHOD_NOT_IMPLEMENTED;
// Not in the schema: the server's workers had more requests queued than
// allowed, and this one was not served ("Server busy").
inline constexpr std::int32_t SERVER_BUSY = -6;
}  // namespace application_error_code

// A peer's error text is kept up to this many bytes (cut at a character,
// "..." added), so a peer cannot blow up our messages.
inline constexpr std::size_t kMaxErrorTextBytes = 1024;

// The record of one call: its state, the failure the call ended with, its
// deadline and the event the caller waits on. One record per call, never
// reused; the caller keeps it alive until the call has completed. Every call
// completes (threading.h lists the outcomes).
class rpc {
 public:
  rpc() = default;
  rpc(const rpc&) = delete;
  rpc& operator=(const rpc&) = delete;

  status_code get_status() const { return status_.load(); }
  bool ok() const { return status_.load() == rpc_response_header::OK; }
  std::int32_t get_application_error() const { return application_error_; }
  const std::string& get_error_message() const { return error_message_; }
  std::int64_t get_deadline_ms() const { return deadline_ms_; }

  // Milliseconds allowed for the response, set before the call; -1: none.
  void set_deadline_ms(std::int64_t deadline_ms) { deadline_ms_ = deadline_ms; }

  // Blocks until the call has completed; returns 0. A second wait returns at
  // once. Throws contract_error for a call never sent. Not on a worker
  // thread for a call that may be pending (threading.h).
  int wait();
  // Before the call: the calling thread will wait for it, so its outcome
  // may be handed to that thread ahead of the wait (a synchronous call).
  void promise_wait() { wait_promised_ = true; }
  bool wait_promised() const { return wait_promised_; }

  // "status: " and the status name; for an application error the code in
  // parentheses; then ": " and the error text when there is one.
  std::string to_string() const;

  // For the channel that completes the call.
  void set_status(status_code value) { status_ = value; }
  void set_failed(std::int32_t application_error, const std::string& error_message);
  // A final status other than APPLICATION_ERROR, with a text for it.
  void set_outcome(status_code value, const std::string& error_message);
  sync_event& completion() { return sync_event_; }
  // The transport's record of the call, for a call that wait() may complete
  // on the waiting thread; set before the request is handed over.
  void attach(std::shared_ptr<pending_call> pending) { pending_ = std::move(pending); }

 private:
  // Atomic because wait() looks at it while the worker may be completing the
  // call; the other fields are read only after the completion event.
  std::atomic<status_code> status_{rpc_response_header::INACTIVE};
  std::string error_message_;
  std::int32_t application_error_ = rpc_response_header::NO_ERROR;
  std::int64_t deadline_ms_ = -1;
  bool wait_promised_ = false;
  sync_event sync_event_;
  std::shared_ptr<pending_call> pending_;
};

// Thrown by a synchronous stub call that did not end with status OK.
class rpc_error : public std::runtime_error {
 public:
  explicit rpc_error(const rpc& call);

  std::int32_t get_status() const { return status_; }
  const std::string& get_error_message() const { return error_message_; }
  std::int32_t get_application_error() const { return application_error_; }

 private:
  std::int32_t status_;
  std::string error_message_;
  std::int32_t application_error_;
};

// A request that cannot be serialised, or a response a service cannot send.
class invalid_message_error : public std::runtime_error {
 public:
  explicit invalid_message_error(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace zmqrpc
