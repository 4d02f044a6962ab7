// Making a connection: the endpoints, the sockets and the session, the
// handshake, and the start that announces the connection only while it is
// still up.

#include <cstdio>

#include "client/Client.h"
#include "client/Clock.h"
#include "client/RemotePerformanceMixerFeedback.h"
#include "client/RemoteSoundLibrary.h"
#include "client/SendWithoutWaiting.h"
#include "client/ZmqContext.h"
#include "zmqrpc/application.h"

namespace Rivaze {

std::uint32_t Client::Connect(const std::string& name, const std::string& version,
                              const std::string& host, std::uint32_t port,
                              const std::string& expected_product_name, std::stop_token stop) {
  // From its own receive thread the client could neither end the old
  // connection nor replace the sockets that thread is polling.
  if (IsCurrentThread()) return ConnectResult::kSocketError;
  // A Disconnect from another thread asked for from here on ends this
  // attempt, even one asked for before the attempt's stop is in place.
  std::uint64_t disconnectsBefore = 0;
  {
    std::lock_guard<std::mutex> lock(connection_lock);
    disconnectsBefore = disconnect_requests;
  }
  std::lock_guard<std::recursive_mutex> attempt(connect_lock);

  // The attempt's own stop, which the caller's stop and a Disconnect from
  // another thread both request. In place before the old connection is
  // ended, so that a Disconnect while that takes its time is heard too; and
  // a callback registered on a token already stopped runs at once, so
  // nothing asked for from here on is lost.
  std::stop_source ending;
  bool disconnectAsked = false;
  {
    std::lock_guard<std::mutex> lock(connection_lock);
    disconnectAsked = disconnect_requests != disconnectsBefore;
    abandon_connect = disconnectAsked;
    attempt_session.reset();
    attempt_stop = ending;
  }
  if (disconnectAsked) ending.request_stop();
  std::uint32_t result = ConnectResult::kConnectionLost;
  {
    const std::stop_callback abandon(ending.get_token(), [this] { AbandonAttempt(); });
    const std::stop_callback forward(stop, [&ending] { ending.request_stop(); });
    // One connection at a time: the old one and its thread end first, so
    // Open never replaces sockets the receive thread is using.
    EndConnection();
    if (!ending.stop_requested())
      result = Attempt(name, version, host, port, expected_product_name, ending.get_token());
    // Not under connection_lock: leaving these scopes waits for a callback
    // running on another thread, which takes it.
  }
  {
    std::lock_guard<std::mutex> lock(connection_lock);
    attempt_stop = std::stop_source(std::nostopstate);
    attempt_session.reset();
  }
  // Whatever the call that ended said, the attempt was ended from outside.
  if (result != ConnectResult::kConnected && ending.stop_requested())
    return ConnectResult::kConnectionLost;
  return result;
}

std::uint32_t Client::Attempt(const std::string& name, const std::string& version,
                              const std::string& host, std::uint32_t port,
                              const std::string& expected_product_name, std::stop_token stop) {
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
    // A name server that never answers holds the lookup for the system's
    // whole lookup time: it is left behind when the attempt ends.
    const HostLookup::Result found = host_lookup.Find(target, stop);
    if (found.outcome == HostLookup::Outcome::kStopped) return ConnectResult::kConnectionLost;
    if (found.outcome != HostLookup::Outcome::kFound) return ConnectResult::kHostNotResolved;
    if (found.address == "::1") {
      target = "localhost";
    } else if (!found.address.empty()) {
      target = found.address;
    }
    request = "tcp://" + target + ":" + std::to_string(requestPort);
    notification = "tcp://" + target + ":" + std::to_string(notificationPort);
  }
  try {
    return Open(name, version, request, notification, expected_product_name);
  } catch (...) {
    if (std::shared_ptr<ClientSession> failed = GetSession()) failed->Close();
    CloseSockets();
    return ConnectResult::kSocketError;
  }
}

void Client::AbandonAttempt() {
  std::shared_ptr<ClientSession> ending;
  {
    std::lock_guard<std::mutex> lock(connection_lock);
    abandon_connect = true;
    ending.swap(attempt_session);
  }
  // Every call of the attempt, the one in flight included, ends at once.
  if (ending) ending->Close();
}

void Client::SetHostResolver(HostLookup::Resolver resolver) {
  std::lock_guard<std::recursive_mutex> attempt(connect_lock);
  host_lookup.SetResolver(std::move(resolver));
}

void Client::OpenSockets(const std::string& notificationEndpoint) {
  zmq::context_t& context = API::ZmqContext::Instance();
  CloseSockets();
  std::lock_guard<std::mutex> lock(connection_lock);
  // Each socket goes into its member as soon as it exists, so that whatever
  // fails next, CloseSockets closes them in the order that keeps ZeroMQ's
  // I/O thread free.
  notification_socket = std::make_unique<zmq::socket_t>(context, zmq::socket_type::sub);
  wakeup_socket = std::make_unique<zmq::socket_t>(context, zmq::socket_type::pair);
  notification_socket->set(zmq::sockopt::rcvhwm, kNotificationQueueLimit);
  notification_socket->set(zmq::sockopt::maxmsgsize, kMaxNotificationBytes);
  // Each connection gets its own wake-up endpoint: a socket of an earlier
  // attempt that could not be unbound never blocks the next one.
  static std::atomic<std::uint32_t> generation{0};
  char endpoint[96];
  std::snprintf(endpoint, sizeof endpoint, "inproc://%p:%u", static_cast<void*>(this),
                static_cast<unsigned>(generation.fetch_add(1)));
  wakeup_socket->bind(endpoint);
  wakeup_endpoint = endpoint;
  notification_socket->set(zmq::sockopt::linger, 0);
  wakeup_socket->set(zmq::sockopt::linger, 0);
  notification_socket->set(zmq::sockopt::ipv6, 1);
  // The monitor is in place before the connection exists, so no end of it
  // goes unreported, and its reader connected as soon as the monitor has
  // bound its endpoint, so no report waits for one: not even the last, that
  // the monitor stopped, which the socket's destruction sends (CloseSockets
  // waits for it). Not before the bind: a reader connected to an endpoint
  // nobody binds (the monitor could not start) leaves the context a pending
  // connection that its termination needs a socket for. The reader becomes
  // the member only once the monitor runs.
  const std::string monitorEndpoint = std::string(endpoint) + ":stream";
  auto reader = std::make_unique<zmq::socket_t>(context, zmq::socket_type::pair);
  reader->set(zmq::sockopt::linger, 0);
  if (zmq_socket_monitor(notification_socket->handle(), monitorEndpoint.c_str(),
                         ZMQ_EVENT_DISCONNECTED | ZMQ_EVENT_MONITOR_STOPPED) != 0) {
    throw zmq::error_t();
  }
  reader->connect(monitorEndpoint);
  stream_monitor_socket = std::move(reader);
  notification_socket->connect(notificationEndpoint);
  notification_endpoint = notificationEndpoint;
  notification_socket->set(zmq::sockopt::subscribe, "");
}

std::uint32_t Client::Open(const std::string& name, const std::string& version,
                           const std::string& requestEndpoint,
                           const std::string& notificationEndpoint,
                           const std::string& expected_product_name) {
  client_name = name;
  client_version = version;
  rejection_reason.clear();
  request_endpoint = requestEndpoint;
  OpenSockets(notificationEndpoint);

  auto opened = std::make_shared<ClientSession>(*rpc_application, requestEndpoint);
  std::shared_ptr<ClientSession> previous;
  {
    std::lock_guard<std::mutex> lock(session_lock);
    previous.swap(session);
    session = opened;
  }
  // Ended with its connection already; closed again in case it never was.
  if (previous) previous->Close();
  previous.reset();
  bool abandoned = false;
  {
    // From here a stop closes this session; one that came before it is
    // seen here.
    std::lock_guard<std::mutex> lock(connection_lock);
    abandoned = abandon_connect;
    if (!abandoned) attempt_session = opened;
  }
  if (abandoned) {
    opened->Close();
    CloseSockets();
    return ConnectResult::kConnectionLost;
  }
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
      opened->client_service->Add(add, &response, request_time_limit_ms.load());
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
    // Nothing of a failed attempt keeps dialling the address.
    opened->Close();
    CloseSockets();
    return result;
  }
  return StartConnection(opened);
}

std::uint32_t Client::StartConnection(const std::shared_ptr<ClientSession>& opened) {
  // Nothing has been missed yet from an instrument just met: its Remove,
  // should the start be given up, is waited for.
  idle_polls = 0;
  {
    std::lock_guard<std::mutex> lock(connection_lock);
    if (!abandon_connect) {
      connection_open = true;
      connection_open_flag = true;
      announced = false;
      loop_stop = std::stop_source();
    }
  }
  if (!IsConnectionOpen()) {
    // A Disconnect came during the handshake: the instrument forgets us again.
    SendRemove(*opened);
    client_id = -1;
    opened->Close();
    CloseSockets();
    return ConnectResult::kConnectionLost;
  }
  last_ping_ms = GetMillisecondCounterHiRes();
  disconnected = false;
  {
    std::lock_guard<std::mutex> gate(loop_gate_lock);
    loop_caught_up = false;
    loop_released = false;
  }
  try {
    auto library = MakeSoundLibrary(opened);
    auto feedback = std::make_shared<RemotePerformanceMixerFeedback>(*this);
    {
      std::lock_guard<std::mutex> lock(library_lock);
      sound_library = std::move(library);
      mixer_feedback = std::move(feedback);
    }
    Thread::Start(5, 2, -1);
  } catch (...) {
    AbandonStart();
    return ConnectResult::kStartFailed;
  }
  {
    std::unique_lock<std::mutex> gate(loop_gate_lock);
    loop_gate_changed.wait(gate, [&] { return loop_caught_up; });
  }
  bool lost = false;
  bool abandoned = false;
  {
    std::lock_guard<std::mutex> lock(connection_lock);
    lost = !connection_open;
    abandoned = connection_open && abandon_connect;
    if (!lost && !abandoned) {
      announced = true;
      // Announced: a stop from now on leaves the connection to its
      // Disconnect, which tells the instrument.
      attempt_session.reset();
    }
  }
  if (lost || abandoned) {
    // The receive thread already ended a lost connection, unheard of; an
    // abandoned one ends here the same way, with the instrument told.
    if (abandoned) {
      AbandonStart();
    } else {
      ReleaseReceiveLoop();
      Stop(-1);
    }
    return ConnectResult::kConnectionLost;
  }
  // The receive thread waits at its gate meanwhile: no end of this
  // connection can be reported before its start.
  ForEachConnectionListener([this](ConnectionListener* l) { l->ConnectionEstablished(*this); });
  ReleaseReceiveLoop();
  return ConnectResult::kConnected;
}

std::shared_ptr<RemoteSoundLibrary> Client::MakeSoundLibrary(
    const std::shared_ptr<ClientSession>& opened) {
  return std::make_shared<RemoteSoundLibrary>(*this, opened);
}

void Client::AbandonStart() {
  // Nobody was told of this connection, so nobody hears of its end; the
  // instrument accepted the client and is told to forget it.
  ReleaseReceiveLoop();
  WakeReceiveLoop();
  Stop(-1);
  DropConnection(false);
}

bool Client::IsConnectionOpen() {
  std::lock_guard<std::mutex> lock(connection_lock);
  return connection_open;
}

void Client::ReleaseReceiveLoop() {
  std::lock_guard<std::mutex> gate(loop_gate_lock);
  loop_released = true;
  loop_gate_changed.notify_all();
}

void Client::SendRemove(ClientSession& ending) {
  try {
    RiraDarazireZirarir::ClientRemoveRequest request;
    request.set_client_id(client_id.load());
    using Response = RiraDarazireZirarir::ClientRemoveResponse;
    if (InstrumentSilent()) {
      // Told, in case it still hears, but not waited for: an instrument
      // that has gone quiet would hold the end (a quit included) for the
      // whole limit.
      SendWithoutWaiting<Response>(ending.client_service.get(),
                                   &RiraDarazireZirarir::ClientService_Stub::Remove, request,
                                   liveness.remove_deadline_ms);
      return;
    }
    Response response;
    ending.client_service->Remove(request, &response, liveness.remove_deadline_ms);
  } catch (...) {
  }
}

std::uint32_t Client::IdentifyServer(const std::string& expected_product_name) {
  RiraDarazireZirarir::ClientIdentifyServerResponse response;
  const std::shared_ptr<ClientSession> asking = GetSession();
  if (!asking) return ConnectResult::kServerDidNotIdentify;
  try {
    asking->client_service->IdentifyServer(RiraDarazireZirarir::ClientIdentifyServerRequest(),
                                           &response, request_time_limit_ms.load());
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

}  // namespace Rivaze
