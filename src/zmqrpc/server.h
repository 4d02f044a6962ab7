#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>

#include "zmqrpc/application.h"
#include "zmqrpc/server_channel.h"
#include "zmqrpc/service.h"

namespace zmqrpc {

// One registered service as the server dispatches to it.
class rpc_service {
 public:
  virtual ~rpc_service() = default;
  // Ownership of the channel passes.
  virtual void dispatch_request(const std::string& method, const void* payload,
                                std::size_t payload_size, server_channel_impl* channel) = 0;
};

// Adapts a protobuf-described service: finds the method by name, parses the
// payload into the method's request type and calls the service. The service
// stays its owner's: the adapter goes with the server, the service does not.
class proto_rpc_service : public rpc_service {
 public:
  explicit proto_rpc_service(service* wrapped) : service_(wrapped) {}

  void dispatch_request(const std::string& method, const void* payload, std::size_t payload_size,
                        server_channel_impl* channel) override;

 private:
  service* service_;
};

// The serving half of the protocol: a registry of services by short name,
// endpoints bound through the application's connection manager, and the
// checks and error replies of every incoming request. Register every
// service before the first bind (the registry is read without a lock), and
// keep the services alive as long as the server. Destroying the server
// waits for requests being handled and turns later ones away, so it may go
// before the application that feeds it.
class server {
 public:
  explicit server(application& app);
  ~server();
  server(const server&) = delete;
  server& operator=(const server&) = delete;

  // Registers under the descriptor's short name (e.g. "ClientService"),
  // replacing an earlier service of that name. The service stays the
  // caller's.
  void register_service(service* served);
  // Returns the endpoint as bound; throws zmq::error_t on failure (ETERM
  // once the application has been terminated).
  std::string bind(const std::string& endpoint);

  // The request handler: the iterator stands at the request header.
  void handle_request(const client_connection& connection, message_iterator& frames);

 private:
  // Shared with the handlers bound into the connection manager, which can
  // outlive the server: a worker dispatches only while the gate is open.
  struct dispatch_gate {
    std::shared_mutex mutex;
    bool open = true;
  };

  // Asked for its manager at each bind: terminate destroys the manager.
  application* app_;
  std::map<std::string, std::unique_ptr<rpc_service>> service_map_;
  std::shared_ptr<dispatch_gate> gate_ = std::make_shared<dispatch_gate>();
};

}  // namespace zmqrpc
