#include "InstrumentServer.h"

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "OutgoingPortRange.h"

namespace Emulator {

namespace {

// How long the notification socket may take to hand out its last messages
// (server_quitting) on an orderly stop.
constexpr int kQuitLingerMs = 500;
constexpr int kPortPairAttempts = 64;

zmqrpc::application::options TransportOptions(zmq::context_t& context, int serving_threads) {
  zmqrpc::application::options options;
  options.zeromq_context = &context;
  options.connection_manager_threads = serving_threads;
  return options;
}

}  // namespace

InstrumentServer::InstrumentServer(InstrumentState& state, const std::string& address,
                                   std::uint16_t port, int ping_interval_ms, int bind_retry_ms,
                                   int serving_threads)
    : state_(state),
      client_service_(state),
      object_service_(state),
      descriptor_service_(state),
      sound_library_service_(state),
      file_system_service_(state),
      undo_service_(state),
      event_service_(state),
      application_(
          std::make_unique<zmqrpc::application>(TransportOptions(state.context, serving_threads))),
      server_(std::make_unique<zmqrpc::server>(*application_)) {
  server_->register_service(&client_service_);
  server_->register_service(&object_service_);
  server_->register_service(&descriptor_service_);
  server_->register_service(&sound_library_service_);
  server_->register_service(&file_system_service_);
  server_->register_service(&undo_service_);
  server_->register_service(&event_service_);
  try {
    BindPair(address, port, bind_retry_ms);
  } catch (...) {
    TearDown(false);
    throw;
  }
  heartbeat_ = std::make_unique<Heartbeat>(state_, ping_interval_ms);
}

InstrumentServer::~InstrumentServer() { TearDown(true); }

void InstrumentServer::Quit() {
  heartbeat_.reset();
  state_.publisher.PublishQuitting();
  TearDown(true);
}

void InstrumentServer::Die() { TearDown(false); }

void InstrumentServer::BindPair(const std::string& address, std::uint16_t port, int retry_ms) {
  if (port != 0) {
    if (port == 65535) throw std::runtime_error("port 65535 leaves no room for notifications");
    // The sockets of the previous run are closed in the background, so a
    // restart may find its ports still held for a moment.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(retry_ms);
    for (;;) {
      try {
        state_.publisher.Bind(address, static_cast<std::uint16_t>(port + 1));
        server_->bind("tcp://" + address + ":" + std::to_string(port));
        request_port_ = port;
        return;
      } catch (const zmq::error_t& e) {
        state_.publisher.Close(0);
        if (e.num() != EADDRINUSE || std::chrono::steady_clock::now() >= give_up) {
          throw std::runtime_error("cannot bind " + address + " ports " + std::to_string(port) +
                                   " and " + std::to_string(port + 1) + ": " + e.what());
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // First below the range the system gives outgoing connections: a restart
  // binds the same ports again, and a port from that range may meanwhile
  // have become the local end of any client's connection.
  if (BindPairBelowOutgoingRange(address)) return;
  // Else let the system pick the notification port, then try the one below
  // it for requests; another process may hold that one, so try again.
  for (int attempt = 0; attempt < kPortPairAttempts; ++attempt) {
    const std::uint16_t notifications = state_.publisher.Bind(address, 0);
    if (notifications > 1025) {
      const auto requests = static_cast<std::uint16_t>(notifications - 1);
      try {
        server_->bind("tcp://" + address + ":" + std::to_string(requests));
        request_port_ = requests;
        return;
      } catch (const zmq::error_t&) {
      }
    }
    state_.publisher.Close(0);
  }
  throw std::runtime_error("cannot find two free consecutive ports on " + address);
}

bool InstrumentServer::BindPairBelowOutgoingRange(const std::string& address) {
  const std::uint16_t requests = BindPortPairBelowOutgoingRange([&](std::uint16_t port) {
    try {
      state_.publisher.Bind(address, static_cast<std::uint16_t>(port + 1));
    } catch (const zmq::error_t&) {
      return false;
    }
    try {
      server_->bind("tcp://" + address + ":" + std::to_string(port));
      return true;
    } catch (const zmq::error_t&) {
      state_.publisher.Close(0);
      return false;
    }
  });
  if (requests == 0) return false;
  request_port_ = requests;
  return true;
}

void InstrumentServer::TearDown(bool orderly) {
  heartbeat_.reset();
  // Requests held back for a late answer are never answered.
  state_.delayed.Cancel();
  if (!orderly && application_) application_->terminate();
  // The server waits for the requests being handled; what they held back
  // meanwhile is dropped after it, before the services go.
  server_.reset();
  state_.delayed.Cancel();
  application_.reset();
  state_.publisher.Close(orderly ? kQuitLingerMs : 0);
}

}  // namespace Emulator
