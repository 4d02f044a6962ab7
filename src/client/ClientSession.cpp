/*
 * Builds one stub per service, each over its own ClosableChannel to the request endpoint, and
 * keeps every channel it opens so that Close can end them together. mutex_ guards closed_ and
 * channels_, so OpenChannel, Close and PeerWentAway may race on different threads. A channel
 * opened after Close is closed before it is stored.
 */
#include "client/ClientSession.h"

#include "client/ClosableChannel.h"
#include "zmqrpc/application.h"

namespace Rivaze {

namespace {

template <typename Stub>
std::unique_ptr<Stub> StubOver(zmqrpc::rpc_channel* channel) {
  // The stub does not take the channel; channels_ owns it and, being declared before the stubs,
  // outlives them.
  return std::make_unique<Stub>(channel, false);
}

}  // namespace

ClientSession::ClientSession(zmqrpc::application& application, const std::string& request_endpoint)
    : application_(application), requestEndpoint_(request_endpoint) {
  namespace rdz = RiraDarazireZirarir;
  client_service = StubOver<rdz::ClientService_Stub>(OpenChannel());
  object_service = StubOver<rdz::ObjectService_Stub>(OpenChannel());
  descriptor_service = StubOver<rdz::ParameterDescriptorService_Stub>(OpenChannel());
  undo_service = StubOver<rdz::UndoService_Stub>(OpenChannel());
  event_service = StubOver<rdz::EventService_Stub>(OpenChannel());
  sound_library_service = StubOver<rdz::SoundLibraryService_Stub>(OpenChannel());
  file_system_service = StubOver<rdz::FileSystemService_Stub>(OpenChannel());
}

// A second Close finds every channel already closed and changes nothing.
ClientSession::~ClientSession() { Close(); }

zmqrpc::rpc_channel* ClientSession::OpenChannel() {
  // Made before the lock is taken; if create_rpc_channel throws, nothing is stored.
  auto channel = std::make_unique<ClosableChannel>(
      std::unique_ptr<zmqrpc::rpc_channel>(application_.create_rpc_channel(requestEndpoint_)));
  std::lock_guard<std::mutex> lock(mutex_);
  // A channel opened after the end is born closed: it never dials.
  if (closed_) channel->Close();
  channels_.push_back(std::move(channel));
  // Stays valid while the session lives: the vector moves the unique_ptrs, not the channels.
  return channels_.back().get();
}

void ClientSession::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Set under the same lock OpenChannel takes, so no channel can be added unclosed after this.
  closed_ = true;
  for (const auto& channel : channels_) channel->Close();
}

bool ClientSession::PeerWentAway() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A closed channel reports false, so after Close this is false.
  for (const auto& channel : channels_)
    if (channel->PeerWentAway()) return true;
  return false;
}

bool ClientSession::IsClosed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

}  // namespace Rivaze
