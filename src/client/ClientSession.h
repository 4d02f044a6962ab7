#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "API/Message/ClientMessages.zmqrpc.h"
#include "API/Message/EventMessages.zmqrpc.h"
#include "API/Message/FileSystemMessages.zmqrpc.h"
#include "API/Message/ObjectMessages.zmqrpc.h"
#include "API/Message/ParameterDescriptorMessages.zmqrpc.h"
#include "API/Message/SoundLibraryMessages.zmqrpc.h"
#include "API/Message/UndoMessages.zmqrpc.h"

namespace zmqrpc {
class application;
class rpc_channel;
}  // namespace zmqrpc

namespace Rivaze {

class ClosableChannel;

// The service stubs of one connection to the instrument. Every connection
// attempt makes its own; the client, its proxies, the sound library and the
// transfers hold it shared, so a connection that ends, or a new one that
// replaces it, never frees a stub under a caller. When its connection ends
// the session is closed: its channels are let go, a call in flight or made
// later ends at once as a closed connection, and nothing keeps dialling the
// address. A session never serves another connection.
class ClientSession {
 public:
  // One channel per service to `request_endpoint`; throws zmq::error_t when
  // ZeroMQ refuses the endpoint.
  ClientSession(zmqrpc::application& application, const std::string& request_endpoint);
  ~ClientSession();
  ClientSession(const ClientSession&) = delete;
  ClientSession& operator=(const ClientSession&) = delete;

  void Close();
  bool IsClosed() const;
  // True once the instrument behind any of the channels went away: a call
  // of this session failed for that, whether or not the notification stream
  // has told the client yet.
  bool PeerWentAway() const;
  const std::string& GetRequestEndpoint() const { return requestEndpoint_; }

  // A further channel to the same endpoint, closed with the others; for the
  // stubs a derived client adds. The session owns it: a stub made over it
  // must not own it and must not outlive the session.
  zmqrpc::rpc_channel* OpenChannel();

 private:
  zmqrpc::application& application_;
  const std::string requestEndpoint_;
  mutable std::mutex mutex_;
  bool closed_ = false;
  // Before the stubs, so that the stubs go first.
  std::vector<std::unique_ptr<ClosableChannel>> channels_;

 public:
  // Made by the constructor and never replaced while other threads use the
  // session (a test may swap one for a stub of its own while nothing else
  // runs).
  std::unique_ptr<RiraDarazireZirarir::ClientService_Stub> client_service;
  std::unique_ptr<RiraDarazireZirarir::ObjectService_Stub> object_service;
  std::unique_ptr<RiraDarazireZirarir::ParameterDescriptorService_Stub> descriptor_service;
  std::unique_ptr<RiraDarazireZirarir::UndoService_Stub> undo_service;
  std::unique_ptr<RiraDarazireZirarir::EventService_Stub> event_service;
  std::unique_ptr<RiraDarazireZirarir::SoundLibraryService_Stub> sound_library_service;
  std::unique_ptr<RiraDarazireZirarir::FileSystemService_Stub> file_system_service;
};

}  // namespace Rivaze
