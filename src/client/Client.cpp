#include "client/Client.h"

#include <Poco/Net/DNS.h>
#include <Poco/Net/HostEntry.h>

#include <algorithm>
#include <cstdio>

#include "client/Clock.h"
#include "client/RemoteEventManager.h"
#include "client/RemoteFileSystem.h"
#include "client/RemoteObject.h"
#include "client/RemotePerformanceMixerFeedback.h"
#include "client/RemoteSoundLibrary.h"
#include "client/ZmqContext.h"
#include "zmqrpc/application.h"

namespace Rivaze {

namespace {

// Notifications queued before ZeroMQ drops newer ones, so a flooding server
// cannot make the client hold unbounded memory.
constexpr int kNotificationHighWaterMark = 100000;

zmqrpc::application::options RpcOptions() {
  zmqrpc::application::options options;
  options.connection_manager_threads = 3;
  options.zeromq_context = &API::ZmqContext::Instance();
  options.zeromq_io_threads = 1;
  return options;
}

template <typename Stub>
std::unique_ptr<Stub> MakeStub(zmqrpc::application& application, const std::string& endpoint) {
  std::unique_ptr<zmqrpc::rpc_channel> channel(application.create_rpc_channel(endpoint));
  auto stub = std::make_unique<Stub>(channel.get(), true);
  channel.release();
  return stub;
}

}  // namespace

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
    std::lock_guard<std::mutex> lock(library_lock);
    sound_library.reset();
    mixer_feedback.reset();
  }
  // Channels close their connections through the application: stubs first.
  client_service.reset();
  object_service.reset();
  descriptor_service.reset();
  undo_service.reset();
  event_service.reset();
  sound_library_service.reset();
  file_system_service.reset();
  try {
    rpc_application->terminate();
  } catch (...) {
  }
  rpc_application.reset();
  CloseSockets();
  // Proxies released after the last connection ended are still waiting.
  ProcessDeferredDeletions();
}

bool Client::IsConnected() const { return !disconnected.load() && connection_open_flag.load(); }

std::uint32_t Client::Connect(const std::string& name, const std::string& version,
                              const std::string& host, std::uint32_t port,
                              const std::string& expected_product_name) {
  // One connection at a time: end the old one and its thread first, so Open
  // never replaces sockets or stubs the receive thread is using.
  Disconnect();

  std::string request;
  std::string notification;
  const std::uint64_t requestPort = port;
  const std::uint64_t notificationPort = requestPort + 1;
  if (host == "inproc") {
    request = "inproc://" + std::to_string(requestPort);
    notification = "inproc://" + std::to_string(notificationPort);
  } else {
    std::string target = host;
    if (!target.empty() && target.back() == '.') target.pop_back();
    if (target.empty()) return ConnectResult::kHostNotResolved;
    // Both ports must be TCP ports; ZeroMQ would only fail later, silently.
    if (port == 0 || notificationPort > 65535) return ConnectResult::kSocketError;
    try {
      const Poco::Net::HostEntry entry = Poco::Net::DNS::hostByName(
          target, Poco::Net::DNS::DNS_HINT_AI_CANONNAME | Poco::Net::DNS::DNS_HINT_AI_ADDRCONFIG);
      if (!entry.addresses().empty()) {
        const std::string text = entry.addresses().front().toString();
        if (text == "::1") {
          target = "localhost";
        } else if (!text.empty()) {
          target = text;
        }
      }
    } catch (...) {
      return ConnectResult::kHostNotResolved;
    }
    request = "tcp://" + target + ":" + std::to_string(requestPort);
    notification = "tcp://" + target + ":" + std::to_string(notificationPort);
  }
  try {
    return Open(name, version, request, notification, expected_product_name);
  } catch (...) {
    CloseSockets();
    return ConnectResult::kSocketError;
  }
}

std::uint32_t Client::Open(const std::string& name, const std::string& version,
                           const std::string& requestEndpoint,
                           const std::string& notificationEndpoint,
                           const std::string& expected_product_name) {
  client_name = name;
  client_version = version;
  rejection_reason.clear();
  request_endpoint = requestEndpoint;

  zmq::context_t& context = API::ZmqContext::Instance();
  auto sub = std::make_unique<zmq::socket_t>(context, zmq::socket_type::sub);
  auto pair = std::make_unique<zmq::socket_t>(context, zmq::socket_type::pair);
  sub->set(zmq::sockopt::rcvhwm, kNotificationHighWaterMark);
  sub->set(zmq::sockopt::maxmsgsize, kMaxNotificationBytes);
  // Each connection gets its own wake-up endpoint: a socket of an earlier
  // attempt that could not be unbound never blocks the next one.
  static std::atomic<std::uint32_t> generation{0};
  char endpoint[96];
  std::snprintf(endpoint, sizeof endpoint, "inproc://%p:%u", static_cast<void*>(this),
                static_cast<unsigned>(generation.fetch_add(1)));
  pair->bind(endpoint);
  sub->set(zmq::sockopt::linger, 0);
  pair->set(zmq::sockopt::linger, 0);
  sub->set(zmq::sockopt::ipv6, 1);
  // The monitor is in place before the connection exists, so no end of it
  // goes unreported.
  const std::string monitorEndpoint = std::string(endpoint) + ":stream";
  if (zmq_socket_monitor(sub->handle(), monitorEndpoint.c_str(), ZMQ_EVENT_DISCONNECTED) != 0) {
    throw zmq::error_t();
  }
  auto monitor = std::make_unique<zmq::socket_t>(context, zmq::socket_type::pair);
  monitor->set(zmq::sockopt::linger, 0);
  monitor->connect(monitorEndpoint);
  sub->connect(notificationEndpoint);
  sub->set(zmq::sockopt::subscribe, "");
  {
    std::lock_guard<std::mutex> lock(connection_lock);
    notification_socket = std::move(sub);
    wakeup_socket = std::move(pair);
    stream_monitor_socket = std::move(monitor);
    wakeup_endpoint = endpoint;
    notification_endpoint = notificationEndpoint;
  }

  client_service =
      MakeStub<RiraDarazireZirarir::ClientService_Stub>(*rpc_application, requestEndpoint);
  object_service =
      MakeStub<RiraDarazireZirarir::ObjectService_Stub>(*rpc_application, requestEndpoint);
  descriptor_service = MakeStub<RiraDarazireZirarir::ParameterDescriptorService_Stub>(
      *rpc_application, requestEndpoint);
  undo_service = MakeStub<RiraDarazireZirarir::UndoService_Stub>(*rpc_application, requestEndpoint);
  event_service =
      MakeStub<RiraDarazireZirarir::EventService_Stub>(*rpc_application, requestEndpoint);
  sound_library_service =
      MakeStub<RiraDarazireZirarir::SoundLibraryService_Stub>(*rpc_application, requestEndpoint);
  file_system_service =
      MakeStub<RiraDarazireZirarir::FileSystemService_Stub>(*rpc_application, requestEndpoint);
  CreateExtraStubs();

  client_id = 0;
  std::uint32_t result = IdentifyServer(expected_product_name);
  if (result == ConnectResult::kConnected) {
    result = ConnectResult::kRefused;
    try {
      RiraDarazireZirarir::ClientAddRequest add;
      add.set_client_name(client_name);
      add.set_client_version(client_version);
      RiraDarazireZirarir::ClientAddResponse response;
      client_service->Add(add, &response, request_time_limit_ms.load());
      if (response.result() == RiraDarazireZirarir::RESULT_OK) {
        client_id = response.client_id();
        rejection_reason = response.rejection_reason();
        synth_running = !response.synth_is_unavailable();
        if (response.client_id() >= 1) result = ConnectResult::kConnected;
      }
    } catch (...) {
      result = ConnectResult::kRefused;
    }
  }
  if (result != ConnectResult::kConnected) {
    CloseSockets();
    return result;
  }

  idle_polls = 0;
  last_ping_ms = GetMillisecondCounterHiRes();
  {
    std::lock_guard<std::mutex> lock(connection_lock);
    connection_open = true;
    connection_open_flag = true;
  }
  disconnected = false;
  loop_started = false;
  Start(5, 2, -1);
  while (!loop_started.load()) std::this_thread::yield();
  auto library = std::make_shared<RemoteSoundLibrary>(*this);
  auto feedback = std::make_shared<RemotePerformanceMixerFeedback>(*this);
  {
    std::lock_guard<std::mutex> lock(library_lock);
    sound_library = std::move(library);
    mixer_feedback = std::move(feedback);
  }
  ForEachConnectionListener([this](ConnectionListener* l) { l->ConnectionEstablished(*this); });
  return ConnectResult::kConnected;
}

std::uint32_t Client::IdentifyServer(const std::string& expected_product_name) {
  RiraDarazireZirarir::ClientIdentifyServerResponse response;
  try {
    client_service->IdentifyServer(RiraDarazireZirarir::ClientIdentifyServerRequest(), &response,
                                   request_time_limit_ms.load());
  } catch (...) {
    return ConnectResult::kServerDidNotIdentify;
  }
  if (response.result() != RiraDarazireZirarir::RESULT_OK) {
    return ConnectResult::kServerDidNotIdentify;
  }
  if (response.api_name() != GetIdentityText() ||
      response.api_version() != GetExpectedApiVersion()) {
    return ConnectResult::kApiMismatch;
  }
  {
    std::lock_guard<std::mutex> lock(identity_lock);
    server_product_name = response.product_name();
    server_product_name_code = response.product_name_code();
    server_product_version = response.product_version();
    server_unique_system_id = response.unique_system_id();
    server_system_architecture = response.system_architecture();
  }
  if (!expected_product_name.empty() && expected_product_name != server_product_name) {
    return ConnectResult::kWrongProduct;
  }
  return ConnectResult::kConnected;
}

void Client::CloseSockets() {
  std::lock_guard<std::mutex> lock(connection_lock);
  // The monitored socket first: closing it ends its monitor.
  notification_socket.reset();
  stream_monitor_socket.reset();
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
  idle_polls = 0;
}

void Client::EndLongRequest() {
  long_requests.fetch_sub(1);
  last_ping_ms = GetMillisecondCounterHiRes();
}

}  // namespace Rivaze
