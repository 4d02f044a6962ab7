/*
 * Owns the instrument's ZeroMQ PUB socket and serializes ServerPublishMessages onto it. Bind
 * creates and installs the socket, and Close removes it. Publishing while no socket is installed
 * does nothing. Every socket access happens under one mutex, so any thread may publish or close.
 * Ping and quitting notifications are sent as messages from the server object.
 */
#include "Publisher.h"

#include <cstdlib>

#include "zmqrpc/handover.h"

namespace Emulator {

namespace {
constexpr std::int64_t kServerObjectId = 1;
}

Publisher::Publisher(zmq::context_t& context) : context_(context) {}

// The socket is created and bound before the lock is taken. A bind failure throws and leaves any
// previous socket in place, while a successful bind replaces it.
std::uint16_t Publisher::Bind(const std::string& address, std::uint16_t port) {
  auto socket = std::make_unique<zmq::socket_t>(context_, zmq::socket_type::pub);
  socket->set(zmq::sockopt::linger, 0);
  // Port 0 binds to "*", which lets ZeroMQ choose the port. The actual port is then read back from
  // last_endpoint after the final colon.
  socket->bind("tcp://" + address + ":" + (port == 0 ? std::string("*") : std::to_string(port)));
  const std::string endpoint = socket->get(zmq::sockopt::last_endpoint);
  const auto colon = endpoint.rfind(':');
  const auto bound = static_cast<std::uint16_t>(std::atoi(endpoint.c_str() + colon + 1));
  std::lock_guard lock(mutex_);
  socket_ = std::move(socket);
  return bound;
}

// The linger value is set just before closing, and it decides whether queued messages still go
// out.
void Publisher::Close(int linger_ms) {
  std::lock_guard lock(mutex_);
  if (!socket_) return;
  socket_->set(zmq::sockopt::linger, linger_ms);
  socket_->close();
  socket_.reset();
}

void Publisher::Publish(const RiraDarazireZirarir::ServerPublishMessage& message) {
  PublishRaw(message.SerializeAsString());
}

// A frame is sent only if a socket is bound. The dontwait flag means a send never blocks the
// thread that publishes.
void Publisher::PublishRaw(const std::string& bytes) {
  std::lock_guard lock(mutex_);
  if (!socket_) return;
  // A PUB socket drops rather than blocks; an error here only loses the
  // notification, as a real network would.
  try {
    zmqrpc::handover::release_bytes(bytes.data(), bytes.size());
    (void)socket_->send(zmq::buffer(bytes), zmq::send_flags::dontwait);
  } catch (const zmq::error_t&) {
  }
}

void Publisher::PublishPing() {
  RiraDarazireZirarir::ServerPublishMessage message;
  message.set_object_id(kServerObjectId);
  message.mutable_server_ping();
  Publish(message);
}

void Publisher::PublishQuitting() {
  RiraDarazireZirarir::ServerPublishMessage message;
  message.set_object_id(kServerObjectId);
  message.mutable_server_quitting();
  Publish(message);
}

}  // namespace Emulator
