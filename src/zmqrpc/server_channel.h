#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <google/protobuf/message.h>

#include "zmqrpc/connection_manager.h"
#include "zmqrpc/proto/zmqrpc.pb.h"

namespace zmqrpc {

// The reply path of one incoming request. Whoever owns the channel replies
// exactly once and then destroys it.
class server_channel {
 public:
  // Replies OK with the serialised response; the caller keeps the response.
  virtual void send(const google::protobuf::Message& response) = 0;
  // Replies APPLICATION_ERROR with the code and (when not empty) the text.
  virtual void send_error(std::int32_t application_error, const std::string& error) = 0;
  virtual ~server_channel() = default;
  // Replies OK with already serialised bytes.
  virtual void send_raw(const std::string& response) = 0;
};

class server_channel_impl : public server_channel {
 public:
  explicit server_channel_impl(client_connection connection);

  void send(const google::protobuf::Message& response) override;
  void send_error(std::int32_t application_error, const std::string& error) override;
  void send_raw(const std::string& response) override;

  // The parsed request, owned by the channel (an earlier one is destroyed).
  void set_request(std::unique_ptr<google::protobuf::Message> request);
  google::protobuf::Message* request() const { return request_.get(); }

 private:
  void send_generic_response(const rpc_response_header& header, zmq::message_t payload);

  client_connection connection_;
  std::unique_ptr<google::protobuf::Message> request_;
};

}  // namespace zmqrpc
