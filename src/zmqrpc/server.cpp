/*
 * Turns the request frames that reach a bound endpoint into calls of registered services, or into
 * error replies. The handler bound into the connection manager passes a request to handle_request
 * only while the server's gate is open; handle_request checks the frame layout and the header,
 * finds the service by name, and hands the payload with a fresh reply channel to the service's
 * proto_rpc_service adapter. The adapter finds the method, parses the payload into a new request
 * message owned by the channel, and gives the channel to the service. Malformed framing gets no
 * reply at all; a bad header, an unknown service or method, or an unparseable payload gets
 * APPLICATION_ERROR.
 */
#include "zmqrpc/server.h"

#include <climits>

#include "zmqrpc/check.h"
#include "zmqrpc/message_iterator.h"
#include "zmqrpc/proto/zmqrpc.pb.h"

namespace zmqrpc {

namespace {

bool parse_bytes(google::protobuf::MessageLite& message, const void* data, std::size_t size) {
  // ParseFromArray takes an int size, so a payload longer than INT_MAX is reported as a parse
  // failure rather than cast into a wrong length.
  if (size > static_cast<std::size_t>(INT_MAX)) return false;
  return message.ParseFromArray(data, static_cast<int>(size));
}

}  // namespace

void proto_rpc_service::dispatch_request(const std::string& method, const void* payload,
                                         std::size_t payload_size, server_channel_impl* channel) {
  // Every early return below destroys the channel after its error reply; release at the end hands
  // it to the service.
  std::unique_ptr<server_channel_impl> owned(channel);
  const google::protobuf::MethodDescriptor* descriptor =
      service_->GetDescriptor()->FindMethodByName(method);
  if (descriptor == nullptr) {
    owned->send_error(application_error_code::NO_SUCH_METHOD, "");
    return;
  }
  google::protobuf::Message* request = service_->GetRequestPrototype(descriptor).New();
  ZMQRPC_CHECK(request != nullptr, "the service's request prototype made no message");
  // The channel owns the request before parsing, so the reference given to the service lives as
  // long as the channel, and a failed parse frees both together.
  owned->set_request(std::unique_ptr<google::protobuf::Message>(request));
  if (!parse_bytes(*request, payload, payload_size)) {
    owned->send_error(application_error_code::INVALID_MESSAGE, "");
    return;
  }
  service_->call_method(descriptor, *request, owned.release());
}

server::server(application& app) : app_(&app) {}

server::~server() {
  // The exclusive lock waits for every handler that holds the shared lock; once open is false,
  // later handlers skip dispatch and never touch this server.
  std::unique_lock lock(gate_->mutex);
  gate_->open = false;
}

void server::register_service(service* served) {
  service_map_[served->GetDescriptor()->name()] = std::make_unique<proto_rpc_service>(served);
}

std::string server::bind(const std::string& endpoint) {
  // The lambda holds its own copy of the gate's shared_ptr, so the gate outlives the server;
  // `this` is used only while the gate is open.
  return app_->manager().bind(endpoint, [this, gate = gate_](const client_connection& connection,
                                                             message_iterator& frames) {
    std::shared_lock lock(gate->mutex);
    if (gate->open) handle_request(connection, frames);
  });
}

void server::handle_request(const client_connection& connection, message_iterator& frames) {
  if (!frames.has_more()) return;
  auto channel = std::make_unique<server_channel_impl>(connection);

  rpc_request_header header;
  const zmq::message_t& header_frame = frames.next();
  if (!parse_bytes(header, header_frame.data(), header_frame.size())) {
    channel->send_error(application_error_code::INVALID_HEADER, "");
    return;
  }
  // A request without its payload, or with frames after it, is not answered.
  if (!frames.has_more()) return;
  const zmq::message_t& payload = frames.next();
  // A third frame makes the request malformed, and it is dropped unanswered.
  if (frames.has_more()) return;

  const auto found = service_map_.find(header.service());
  if (found == service_map_.end()) {
    channel->send_error(application_error_code::NO_SUCH_SERVICE, "");
    return;
  }
  found->second->dispatch_request(header.method(), payload.data(), payload.size(),
                                  channel.release());
}

}  // namespace zmqrpc
