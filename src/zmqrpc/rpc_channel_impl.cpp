/*
 * Sends protobuf or raw requests over one connection and turns each outcome into the caller's rpc.
 * Both public call forms build a two-frame request in call_method_full and wrap a response handler
 * in a pending_call. They then mark the rpc ACTIVE and hand the request to the connection, either
 * carried on the calling thread or queued through send_request. When the call completes,
 * handle_client_response maps the outcome and response frames onto the rpc, signals its completion
 * event and only then runs the caller's closure.
 */
#include "zmqrpc/rpc_channel_impl.h"

#include <climits>

#include "zmqrpc/check.h"
#include "zmqrpc/message_iterator.h"
#include "zmqrpc/pending_call.h"

namespace zmqrpc {

namespace {

// The header parsed, so the text is UTF-8: cut before a continuation byte.
std::string bounded_error_text(const std::string& text) {
  // Walks the cut back past continuation bytes so no character is split. For example, with a
  // three-byte character at bytes 1022 to 1024, bytes 1024 and 1023 are continuations, so the cut
  // stops at 1022 and the result is those 1022 bytes plus "...".
  if (text.size() <= kMaxErrorTextBytes) return text;
  std::size_t cut = kMaxErrorTextBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "...";
}

// ParseFromArray takes an int size, so a frame larger than INT_MAX is treated as unparsable rather
// than cast to a wrong length.
bool parse_frame(google::protobuf::MessageLite& message, const zmq::message_t& frame) {
  if (frame.size() > static_cast<std::size_t>(INT_MAX)) return false;
  return message.ParseFromArray(frame.data(), static_cast<int>(frame.size()));
}

}  // namespace

rpc_channel_impl::rpc_channel_impl(connection_handle connection)
    : connection_(std::move(connection)) {}

rpc_channel_impl::~rpc_channel_impl() { connection_.close(); }

void rpc_channel_impl::close() { connection_.close(); }

bool rpc_channel_impl::peer_went_away() const { return connection_.session_lost(); }

void rpc_channel_impl::call_method(const std::string& service_name,
                                   const google::protobuf::MethodDescriptor* method,
                                   const google::protobuf::Message& request,
                                   google::protobuf::Message* response, rpc* call, closure* done) {
  call_method_full(service_name, method->name(), &request, nullptr, response, nullptr, call, done);
}

void rpc_channel_impl::call_method_raw(const std::string& service_name,
                                       const std::string& method_name, const std::string& request,
                                       std::string* response, rpc* call, closure* done) {
  call_method_full(service_name, method_name, nullptr, &request, nullptr, response, call, done);
}

// Both public forms arrive here with exactly one of the two request pointers set and at most one
// of the two response pointers.
void rpc_channel_impl::call_method_full(const std::string& service_name,
                                        const std::string& method_name,
                                        const google::protobuf::Message* request_msg,
                                        const std::string* request_bytes,
                                        google::protobuf::Message* response_msg,
                                        std::string* response_str, rpc* call, closure* done) {
  // Checked before anything is built, so a reused rpc fails without being sent or changed.
  ZMQRPC_CHECK(call->get_status() == status::INACTIVE,
               "an rpc serves one call: this one was already used");

  rpc_request_header header;
  header.set_service(service_name);
  header.set_method(method_name);

  std::vector<zmq::message_t> frames;
  // The request always goes out as two frames: the header, then the payload.
  frames.reserve(2);
  // A header holds two short names: its size always fits an int.
  const int header_size = static_cast<int>(header.ByteSizeLong());
  zmq::message_t& header_frame = frames.emplace_back(static_cast<std::size_t>(header_size));
  ZMQRPC_CHECK(header.SerializeToArray(header_frame.data(), header_size),
               "request header does not serialize");

  if (request_msg != nullptr) {
    const std::size_t size = request_msg->ByteSizeLong();
    zmq::message_t& payload = frames.emplace_back(size);
    // A failure here throws while the rpc is still INACTIVE and no pending record exists, so
    // nothing needs undoing.
    if (!request_msg->SerializeToArray(payload.data(), static_cast<int>(size))) {
      throw invalid_message_error("Request serialization failed.");
    }
  } else {
    // The raw request bytes are copied into the frame, so the caller's string need not outlive
    // this call.
    frames.emplace_back(request_bytes->data(), request_bytes->size());
  }

  // The context holds only pointers and is copied into the handler; the caller keeps what they
  // point to alive until completion.
  const rpc_response_context context{call, response_msg, response_str, done};
  // Without a closure, completing the call runs nothing of the caller's: the
  // thread that waits for it may do it.
  const bool waiter_may_complete = done == nullptr;
  // The record takes the waiter promise only together with waiter_may_complete, so a call with a
  // closure never has its outcome handed to a waiting thread.
  auto pending = std::make_shared<pending_call>(
      [context](connection_manager::status outcome, message_iterator& response_frames) {
        handle_client_response(context, outcome, response_frames);
      },
      waiter_may_complete, call->wait_promised());
  if (waiter_may_complete) call->attach(pending);
  // Set before the hand-over: from then on the broker or a worker may complete the call at any
  // moment, and a later ACTIVE would overwrite its final status.
  call->set_status(status::ACTIVE);
  try {
    // A thread that will wait anyway carries the call itself when the
    // connection is free (connection_manager::call_on_own_thread).
    if (waiter_may_complete && call->wait_promised() &&
        connection_.call_on_own_thread(frames, call->get_deadline_ms(), pending)) {
      // Carried on this thread, so the request is not also passed to send_request.
      return;
    }
    // The connection owns the pending record from here on.
    connection_.send_request(frames, call->get_deadline_ms(), std::move(pending));
  } catch (...) {
    // Nothing was handed over: the rpc is unused and may be given again.
    call->attach(nullptr);
    // Back to INACTIVE so the check at the top accepts the rpc again.
    call->set_status(status::INACTIVE);
    throw;
  }
}

void rpc_channel_impl::handle_client_response(const rpc_response_context& context,
                                              connection_manager::status outcome,
                                              message_iterator& frames) {
  rpc* call = context.call;
  switch (outcome) {
    case connection_manager::RESPONSE_RECEIVED: {
      // A response without a header frame counts as an invalid message, with no error text.
      if (!frames.has_more()) {
        call->set_failed(application_error_code::INVALID_MESSAGE, "");
        break;
      }
      rpc_response_header header;
      const zmq::message_t& header_frame = frames.next();
      if (!parse_frame(header, header_frame)) {
        call->set_failed(application_error_code::INVALID_MESSAGE, "");
        break;
      }
      // Any non-OK status from the peer becomes APPLICATION_ERROR, carrying the peer's application
      // code and its error text cut to kMaxErrorTextBytes.
      if (header.status() != status::OK) {
        call->set_failed(header.application_error(), bounded_error_text(header.error()));
        break;
      }
      // OK is set first; a missing or unparsable payload below then overwrites it with
      // INVALID_MESSAGE.
      call->set_status(status::OK);
      if (!frames.has_more()) {
        call->set_failed(application_error_code::INVALID_MESSAGE, "");
        break;
      }
      const zmq::message_t& payload = frames.next();
      if (context.response_msg != nullptr) {
        if (!parse_frame(*context.response_msg, payload)) {
          call->set_failed(application_error_code::INVALID_MESSAGE, "");
        }
      } else if (context.response_str != nullptr) {
        // With neither response pointer set, the payload is read and then dropped.
        context.response_str->assign(static_cast<const char*>(payload.data()), payload.size());
      }
      break;
    }
    case connection_manager::DEADLINE_PASSED:
      // The error text and application error stay as they were, which is empty and NO_ERROR for a
      // fresh rpc.
      call->set_status(status::DEADLINE_EXCEEDED);
      break;
    case connection_manager::CONNECTION_CLOSED:
      call->set_outcome(status::TERMINATED, "Connection closed");
      break;
    case connection_manager::CONNECTION_LOST:
      call->set_outcome(status::TERMINATED, "Connection lost");
      break;
    case connection_manager::REQUEST_DROPPED:
      call->set_outcome(status::CANCELLED,
                        "Request dropped: the connection's queue is full or its peer was cut off");
      break;
    case connection_manager::TERMINATED:
      call->set_outcome(status::TERMINATED, "Transport terminated");
      break;
    // Any other value must also end the call.
    default:
      // Our own broker sent it; the call must still end.
      log_error("unexpected completion status " + std::to_string(static_cast<int>(outcome)));
      call->set_outcome(status::TERMINATED, "Transport failure");
      break;
  }
  // After the signal the waiting thread may destroy the rpc at once: the
  // closure comes from the context, and nothing of the rpc is touched again.
  closure* done = context.user_closure;
  call->completion().signal();
  // The closure runs last, after waiters have been released.
  if (done != nullptr) done->run();
}

}  // namespace zmqrpc
