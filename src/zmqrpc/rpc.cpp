/*
 * Waits for a call's completion, records how it ended and renders it as text. wait() first lets
 * the transport's pending record complete the call on this thread, then blocks on the completion
 * event. rpc_error copies a finished call's text, status and error fields.
 */
#include "zmqrpc/rpc.h"

#include "zmqrpc/check.h"
#include "zmqrpc/pending_call.h"

namespace zmqrpc {

int rpc::wait() {
  ZMQRPC_CHECK(status_.load() != status::INACTIVE, "Request must be sent before calling wait()");
  // The outcome may be handed to this thread, which then completes the call.
  if (pending_) pending_->await();
  // For a call without a pending record, such as one with a closure, this is the only wait.
  sync_event_.wait();
  return 0;
}

void rpc::set_failed(std::int32_t application_error, const std::string& error_message) {
  status_ = rpc_response_header::APPLICATION_ERROR;
  error_message_ = error_message;
  application_error_ = application_error;
}

void rpc::set_outcome(status_code value, const std::string& error_message) {
  status_ = value;
  error_message_ = error_message;
  application_error_ = rpc_response_header::NO_ERROR;
}

std::string rpc::to_string() const {
  const status_code status = status_.load();
  std::string text = "status: ";
  const auto* value = rpc_response_header::status_code_descriptor()->FindValueByNumber(status);
  if (value != nullptr) text += value->name();
  // For example, code 3 with text "x" gives "status: APPLICATION_ERROR(3): x".
  if (status == rpc_response_header::APPLICATION_ERROR) {
    text += '(';
    text += std::to_string(application_error_);
    text += ')';
  }
  if (!error_message_.empty()) {
    text += ": ";
    text += error_message_;
  }
  return text;
}

rpc_error::rpc_error(const rpc& call)
    : std::runtime_error(call.to_string()),
      status_(call.get_status()),
      error_message_(call.get_error_message()),
      application_error_(call.get_application_error()) {}

}  // namespace zmqrpc
