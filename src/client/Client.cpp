/*
 * Builds the client's transport and tears everything down. It also serves the getters and listener
 * registration that any thread may call. Each getter copies its value under the lock guarding it,
 * so callers hold no lock afterwards. The destructor works in a fixed order: disconnect, stop the
 * thread, drop the per-connection objects, close the last session, terminate the transport, close
 * sockets, run pending deletions, and only then release the RPC application.
 */
#include "client/Client.h"

#include <algorithm>
#include <chrono>

#include "client/Clock.h"
#include "client/RemoteEventManager.h"
#include "client/RemoteFileSystem.h"
#include "client/RemoteObject.h"
#include "client/RemotePerformanceMixerFeedback.h"
#include "client/RemoteSoundLibrary.h"
#include "client/ZmqContext.h"
#include "zmqrpc/application.h"
#include "zmqrpc/socket_end.h"

namespace Rivaze {

namespace {

zmqrpc::application::options RpcOptions() {
  zmqrpc::application::options options;
  // Three connection manager threads for calls; ZeroMQ gets one I/O thread in the context from
  // ZmqContext::Instance().
  options.connection_manager_threads = 3;
  options.zeromq_context = &API::ZmqContext::Instance();
  options.zeromq_io_threads = 1;
  return options;
}

}  // namespace

// last_ping_ms starts at construction time.
Client::Client()
    : Thread("Client"),
      last_ping_ms(GetMillisecondCounterHiRes()),
      file_system(std::make_unique<RemoteFileSystem>(*this)),
      rpc_application(std::make_unique<zmqrpc::application>(RpcOptions())) {
  event_manager = std::make_unique<RemoteEventManager>(*this);
}

FileSystemBase* Client::GetFileSystem() { return file_system.get(); }

Client::~Client() {
  Disconnect();
  Stop(-1);
  {
    // Both per-connection objects are dropped under library_lock, so a concurrent GetSoundLibrary
    // or GetMixerFeedback sees either the object or null.
    std::lock_guard<std::mutex> lock(library_lock);
    sound_library.reset();
    mixer_feedback.reset();
  }
  // Whoever still holds the last session (a proxy kept past the client's
  // end) finds it closed: its channels go before the transport does.
  std::shared_ptr<ClientSession> last;
  {
    std::lock_guard<std::mutex> lock(session_lock);
    // The session is swapped out under the lock and closed outside it, so session_lock is not held
    // while Close runs.
    last.swap(session);
  }
  if (last) last->Close();
  last.reset();
  // An exception from terminate is swallowed, so the rest of the destructor still runs.
  try {
    rpc_application->terminate();
  } catch (...) {
  }
  CloseSockets();
  // Proxies released after the last connection ended are still waiting.
  ProcessDeferredDeletions();
  rpc_application.reset();
}

bool Client::IsConnected() const { return !disconnected.load() && connection_open_flag.load(); }

bool Client::PeerWentAway() const {
  const std::shared_ptr<ClientSession> current = GetSession();
  return current != nullptr && current->PeerWentAway();
}

std::shared_ptr<ClientSession> Client::GetSession() const {
  std::lock_guard<std::mutex> lock(session_lock);
  return session;
}

// A session that matches the stored one but is already closed still counts as not current.
bool Client::IsCurrentSession(const ClientSession* candidate) const {
  if (candidate == nullptr || !IsConnected()) return false;
  std::lock_guard<std::mutex> lock(session_lock);
  return session.get() == candidate && !candidate->IsClosed();
}

void Client::CloseSockets() {
  std::lock_guard<std::mutex> lock(connection_lock);
  // Closed here means destroyed: until then the notification socket dials
  // the instrument again whenever it is away (zmqrpc/socket_end.h).
  if (notification_socket && stream_monitor_socket) {
    // When the endpoint dials again, the socket is destroyed first and the monitor socket is
    // handed to await_socket_end, which waits at most five seconds.
    if (zmqrpc::dials_again(notification_endpoint)) {
      notification_socket.reset();
      zmqrpc::await_socket_end(std::move(stream_monitor_socket),
                               std::chrono::steady_clock::now() + std::chrono::seconds(5));
    } else {
      // Not waited for: its monitor is stopped first instead.
      zmq_socket_monitor(notification_socket->handle(), nullptr, 0);
    }
  }
  // After either branch every socket and endpoint is released, so a later Open starts from none.
  stream_monitor_socket.reset();
  notification_socket.reset();
  wakeup_socket.reset();
  notification_endpoint.clear();
  wakeup_endpoint.clear();
}

std::shared_ptr<SoundLibraryBase> Client::GetSoundLibrary() {
  std::lock_guard<std::mutex> lock(library_lock);
  return sound_library;
}

std::shared_ptr<RemotePerformanceMixerFeedback> Client::GetMixerFeedback() {
  std::lock_guard<std::mutex> lock(library_lock);
  return mixer_feedback;
}

EventManagerBase* Client::GetEventManager() { return event_manager.get(); }

std::string Client::GetServerProductName() {
  std::lock_guard<std::mutex> lock(identity_lock);
  return server_product_name;
}

std::string Client::GetServerProductNameCode() {
  std::lock_guard<std::mutex> lock(identity_lock);
  return server_product_name_code;
}

std::string Client::GetServerProductVersion() {
  std::lock_guard<std::mutex> lock(identity_lock);
  return server_product_version;
}

std::string Client::GetServerSystemArchitecture() {
  std::lock_guard<std::mutex> lock(identity_lock);
  return server_system_architecture;
}

std::string Client::GetServerReservedText() {
  std::lock_guard<std::mutex> lock(identity_lock);
  return server_reserved_text;
}

void Client::AddConnectionListener(ConnectionListener* listener) {
  std::lock_guard<std::mutex> lock(connection_listener_lock);
  // A listener already listed is not added again, so one RemoveConnectionListener call takes it
  // out.
  if (std::find(connection_listeners.begin(), connection_listeners.end(), listener) ==
      connection_listeners.end()) {
    connection_listeners.push_back(listener);
  }
}

void Client::RemoveConnectionListener(ConnectionListener* listener) {
  std::unique_lock<std::mutex> lock(connection_listener_lock);
  auto found = std::find(connection_listeners.begin(), connection_listeners.end(), listener);
  if (found != connection_listeners.end()) connection_listeners.erase(found);
  // A report running on another thread may still hold it: wait it out.
  connection_report_done.wait(lock, [&] {
    return connection_listener_in_call != listener ||
           connection_listener_caller == std::this_thread::get_id();
  });
}

void Client::BeginLongRequest() {
  long_requests.fetch_add(1);
  // idle_polls goes back to zero, so the receive thread counts its idle polls afresh.
  idle_polls = 0;
}

void Client::EndLongRequest() {
  long_requests.fetch_sub(1);
  // last_ping_ms is set to now, as if a ping had just been answered.
  last_ping_ms = GetMillisecondCounterHiRes();
}

}  // namespace Rivaze
