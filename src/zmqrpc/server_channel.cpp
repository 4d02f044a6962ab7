/*
 * Sends a request's one reply as two frames: the serialised response header, then the payload.
 * Success replies carry a default-constructed header and the response's bytes; error replies carry
 * a header with the code and optional text, and an empty payload.
 */
#include "zmqrpc/server_channel.h"

#include <vector>

#include "zmqrpc/check.h"
#include "zmqrpc/proto/zmqrpc.pb.h"
#include "zmqrpc/rpc.h"

namespace zmqrpc {

server_channel_impl::server_channel_impl(client_connection connection)
    : connection_(std::move(connection)) {}

void server_channel_impl::set_request(std::unique_ptr<google::protobuf::Message> request) {
  request_ = std::move(request);
}

void server_channel_impl::send(const google::protobuf::Message& response) {
  const std::size_t size = response.ByteSizeLong();
  zmq::message_t payload(size);
  // A failed serialisation throws before any frame is sent, so nothing partial reaches the peer.
  if (!response.SerializeToArray(payload.data(), static_cast<int>(size))) {
    throw invalid_message_error("Invalid response message");
  }
  // The default-constructed header is the success reply that send's contract calls OK.
  send_generic_response(rpc_response_header(), std::move(payload));
}

void server_channel_impl::send_error(std::int32_t application_error, const std::string& error) {
  rpc_response_header header;
  header.set_status(rpc_response_header::APPLICATION_ERROR);
  header.set_application_error(application_error);
  if (!error.empty()) header.set_error(error);
  send_generic_response(header, zmq::message_t());
}

void server_channel_impl::send_raw(const std::string& response) {
  send_generic_response(rpc_response_header(), zmq::message_t(response.data(), response.size()));
}

void server_channel_impl::send_generic_response(const rpc_response_header& header,
                                                zmq::message_t payload) {
  const int header_size = static_cast<int>(header.ByteSizeLong());
  std::vector<zmq::message_t> frames;
  // Reserving both slots keeps the second push from reallocating; header_frame is used only before
  // it anyway.
  frames.reserve(2);
  zmq::message_t& header_frame = frames.emplace_back(static_cast<std::size_t>(header_size));
  ZMQRPC_CHECK(header.SerializeToArray(header_frame.data(), header_size),
               "response header does not serialize");
  frames.push_back(std::move(payload));
  // Both frames go out in one reply call, so the peer receives header and payload together.
  connection_.reply(frames);
}

}  // namespace zmqrpc
