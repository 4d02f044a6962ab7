#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <stop_token>

#include "client/AsyncServiceCall.h"
#include "client/Client.h"
#include "client/Clock.h"
#include "client/RemoteObject.h"
#include "client/RemotePerformanceMixerFeedback.h"
#include "client/RemoteSoundLibrary.h"
#include "client/ZmqContext.h"
#include "zmqrpc/handover.h"

namespace Rivaze {

using RiraDarazireZirarir::ServerPublishMessage;

void Client::ForEachConnectionListener(const std::function<void(ConnectionListener*)>& fn) {
  std::unique_lock<std::mutex> lock(connection_listener_lock);
  const std::vector<ConnectionListener*> snapshot = connection_listeners;
  for (ConnectionListener* listener : snapshot) {
    // Skip one removed by an earlier call of this report.
    if (std::find(connection_listeners.begin(), connection_listeners.end(), listener) ==
        connection_listeners.end()) {
      continue;
    }
    connection_listener_in_call = listener;
    connection_listener_caller = std::this_thread::get_id();
    lock.unlock();
    try {
      fn(listener);
    } catch (...) {
      listener_failures.fetch_add(1);
    }
    lock.lock();
    connection_listener_in_call = nullptr;
    connection_report_done.notify_all();
  }
}

void Client::Run() {
  // What arrived during the handshake first: an instrument that quit
  // meanwhile ends the connection before it is announced.
  bool going = false;
  try {
    going = CatchUp();
  } catch (...) {
    EndWithoutReceiveThread();
  }
  {
    std::unique_lock<std::mutex> gate(loop_gate_lock);
    loop_caught_up = true;
    loop_gate_changed.notify_all();
    // Held until the connection was announced or given up, so that its end
    // is never reported before its start.
    loop_gate_changed.wait(gate, [&] { return loop_released; });
  }
  try {
    while (going && !IsStopRequested()) {
      if (!PollOnce(0, false)) break;
    }
  } catch (...) {
    EndWithoutReceiveThread();
  }
}

void Client::EndWithoutReceiveThread() {
  // Whatever failed (memory, most likely), the connection has no receive
  // thread from here: it ends as lost rather than staying up unserved.
  try {
    DropConnection(true);
  } catch (...) {
  }
}

bool Client::CatchUp() {
  // Bounded, so a flooding instrument cannot hold the connection up.
  for (int handled = 0; handled < kNotificationQueueLimit; ++handled) {
    const PollOutcome outcome = PollStep(0, 0, false);
    if (outcome == PollOutcome::kEnded) return false;
    if (outcome == PollOutcome::kNothing) break;
  }
  return !IsStopRequested();
}

bool Client::PollOnce(std::uint32_t awaited_checkpoint_id, bool return_on_checkpoint) {
  const PollOutcome outcome =
      PollStep(liveness.poll_limit_ms, awaited_checkpoint_id, return_on_checkpoint);
  if (outcome == PollOutcome::kEnded) return false;
  if (outcome == PollOutcome::kHandled) return true;
  if (long_requests.load() <= 0) {
    const std::int32_t polls = idle_polls.fetch_add(1) + 1;
    if (polls >= liveness.idle_polls_before_ping) {
      const PingOutcome pinged = Ping(liveness.ping_deadline_ms, LoopEnding());
      // Whoever ended the loop ends the connection, as after the wake-up.
      if (pinged == PingOutcome::kEnded) return false;
      if (pinged == PingOutcome::kFailed && drop_on_failed_ping.load()) {
        DropConnection(true);
        return false;
      }
    }
  }
  ProcessDeferredDeletions();
  return true;
}

Client::PollOutcome Client::PollStep(int timeout_ms, std::uint32_t awaited_checkpoint_id,
                                     bool return_on_checkpoint) {
  zmq::pollitem_t items[3] = {
      {notification_socket ? notification_socket->handle() : nullptr, 0, ZMQ_POLLIN, 0},
      {wakeup_socket ? wakeup_socket->handle() : nullptr, 0, ZMQ_POLLIN, 0},
      {stream_monitor_socket ? stream_monitor_socket->handle() : nullptr, 0, ZMQ_POLLIN, 0}};
  if (items[0].socket == nullptr || items[1].socket == nullptr || items[2].socket == nullptr) {
    return PollOutcome::kEnded;
  }
  int ready = 0;
  try {
    ready = zmq::poll(items, 3, std::chrono::milliseconds(timeout_ms));
  } catch (const zmq::error_t& error) {
    if (error.num() != EINTR) {
      DropConnection(true);
      return PollOutcome::kEnded;
    }
    ready = 0;
  }
  if (ready > 0 && (items[1].revents & ZMQ_POLLIN) != 0) {
    // Disconnect woke us; it drops the connection itself.
    return PollOutcome::kEnded;
  }
  if (ready > 0 && (items[2].revents & ZMQ_POLLIN) != 0 && NotificationStreamEnded()) {
    // The instrument closed the stream: it quit or restarted. Whatever
    // answers on these ports next has to be connected to anew.
    DropConnection(true);
    return PollOutcome::kEnded;
  }
  if (ready <= 0 || (items[0].revents & ZMQ_POLLIN) == 0) return PollOutcome::kNothing;

  bool received = false;
  try {
    received = notification_socket->recv(receive_buffer, zmq::recv_flags::dontwait).has_value();
    if (received) zmqrpc::handover::acquire_bytes(receive_buffer.data(), receive_buffer.size());
  } catch (const zmq::error_t& error) {
    if (error.num() != EINTR) {
      DropConnection(true);
      return PollOutcome::kEnded;
    }
  }
  idle_polls = 0;
  // long_requests belongs to the requesters: resetting it here would let a
  // later decrement take it below zero while a transfer still runs.
  if ((GetMillisecondCounterHiRes() - last_ping_ms.load()) > liveness.server_silence_limit_ms) {
    DropConnection(true);
    return PollOutcome::kEnded;
  }
  if (received) {
    bool returnNow = false;
    if (!HandleNotification(awaited_checkpoint_id, return_on_checkpoint, returnNow)) {
      return PollOutcome::kEnded;
    }
    if (returnNow) return PollOutcome::kHandled;
  }
  ProcessDeferredDeletions();
  return PollOutcome::kHandled;
}

bool Client::NotificationStreamEnded() {
  // A monitor event is two frames: the event number and its value, then the
  // endpoint. Only disconnections are asked for; anything else is ignored.
  bool ended = false;
  try {
    zmq::message_t frame;
    while (stream_monitor_socket->recv(frame, zmq::recv_flags::dontwait)) {
      if (frame.size() >= sizeof(std::uint16_t)) {
        std::uint16_t event = 0;
        std::memcpy(&event, frame.data(), sizeof event);
        if (event == ZMQ_EVENT_DISCONNECTED) ended = true;
      }
      while (frame.more() && stream_monitor_socket->recv(frame, zmq::recv_flags::dontwait)) {
      }
    }
  } catch (const zmq::error_t&) {
    // The monitor going away is not the instrument going away.
  }
  return ended;
}

bool Client::HandleNotification(std::uint32_t awaited_checkpoint_id, bool return_on_checkpoint,
                                bool& returnNow) {
  ServerPublishMessage message;
  if (receive_buffer.size() > static_cast<std::size_t>(kMaxNotificationBytes) ||
      !message.ParseFromArray(receive_buffer.data(), static_cast<int>(receive_buffer.size()))) {
    bad_notifications.fetch_add(1);
    return true;
  }
  try {
    switch (message.server_message_type_case()) {
      case ServerPublishMessage::kServerQuitting:
        DropConnection(true);
        return false;
      case ServerPublishMessage::kServerPing:
        last_ping_ms = GetMillisecondCounterHiRes();
        return true;
      case ServerPublishMessage::kObjectRenamed:
        RenameObject(message.object_id(), message.object_renamed().name());
        break;
      case ServerPublishMessage::kObjectChildChanged:
        ForgetObjectsUnder(message.object_child_changed().old_child_object_id());
        break;
      case ServerPublishMessage::kCheckpoint:
        SignalCheckpoint(message.checkpoint().checkpoint_id());
        if (return_on_checkpoint && message.checkpoint().checkpoint_id() == awaited_checkpoint_id) {
          returnNow = true;
        }
        return true;
      case ServerPublishMessage::kSynthRunningChanged: {
        synth_running = message.synth_running_changed().running();
        // Before the connection is announced its listeners read the state
        // themselves once they hear of it.
        bool report = false;
        {
          std::lock_guard<std::mutex> lock(connection_lock);
          report = announced;
        }
        if (report) {
          ForEachConnectionListener(
              [this](ConnectionListener* l) { l->SynthRunningChanged(*this); });
        }
        return true;
      }
      default:
        break;
    }
    DispatchServerMessage(message);
  } catch (...) {
    // A notification the upkeep cannot handle never ends the receive thread.
    bad_notifications.fetch_add(1);
  }
  return true;
}

bool Client::PingServer(std::int32_t deadline_ms) {
  return Ping(deadline_ms, {}) == PingOutcome::kAnswered;
}

std::stop_token Client::LoopEnding() {
  std::lock_guard<std::mutex> lock(connection_lock);
  return loop_stop.get_token();
}

Client::PingOutcome Client::Ping(std::int32_t deadline_ms, std::stop_token ending) {
  const std::shared_ptr<ClientSession> asking = GetSession();
  if (!asking) return PingOutcome::kFailed;
  // Shared with the call's completion, which may come after this thread
  // stopped waiting for it (at the deadline, or when the session closes).
  struct Answer {
    std::mutex mutex;
    std::condition_variable_any arrived;
    bool done = false;
    bool answered = false;
  };
  const auto answer = std::make_shared<Answer>();
  RiraDarazireZirarir::ClientPingRequest request;
  request.set_client_id(client_id.load());
  CallServiceAsync<RiraDarazireZirarir::ClientService_Stub, RiraDarazireZirarir::ClientPingRequest,
                   RiraDarazireZirarir::ClientPingResponse>(
      asking->client_service.get(), &RiraDarazireZirarir::ClientService_Stub::Ping, request,
      [answer](bool answered, RiraDarazireZirarir::ClientPingResponse&) {
        std::lock_guard<std::mutex> lock(answer->mutex);
        answer->done = true;
        answer->answered = answered;
        answer->arrived.notify_all();
      },
      deadline_ms);
  std::unique_lock<std::mutex> lock(answer->mutex);
  if (!answer->arrived.wait(lock, ending, [&answer] { return answer->done; }))
    return PingOutcome::kEnded;
  return answer->answered ? PingOutcome::kAnswered : PingOutcome::kFailed;
}

bool Client::InstrumentSilent() const {
  return idle_polls.load() >= liveness.idle_polls_before_ping;
}

void Client::DispatchServerMessage(const ServerPublishMessage& message) {
  const std::int64_t id = message.object_id();
  if (message.server_message_type_case() == ServerPublishMessage::kObjectDeleted) {
    std::lock_guard<std::recursive_mutex> directory(directory_lock);
    objects_by_id.erase(id);
  }
  std::unique_lock<std::mutex> lock(listener_lock);
  auto list = listeners_by_id.find(id);
  if (list == listeners_by_id.end()) return;
  ++dispatch_depth;
  const std::size_t count = list->second.size();
  for (std::size_t i = 0; i < count; ++i) {
    // Entries are only nulled, never erased, while a dispatch runs.
    list = listeners_by_id.find(id);
    if (list == listeners_by_id.end() || i >= list->second.size()) break;
    ServerMessageListener* listener = list->second[i];
    if (listener == nullptr) continue;
    listener_in_call = listener;
    listener_caller = std::this_thread::get_id();
    lock.unlock();
    try {
      listener->OnServerMessage(message);
    } catch (...) {
      listener_failures.fetch_add(1);
    }
    lock.lock();
    listener_in_call = nullptr;
    listener_call_done.notify_all();
  }
  --dispatch_depth;
  if (dispatch_depth == 0) {
    for (const std::int64_t compact : ids_to_compact) CompactListenerList(compact);
    ids_to_compact.clear();
  }
}

void Client::CompactListenerList(const std::int64_t& object_id) {
  auto list = listeners_by_id.find(object_id);
  if (list == listeners_by_id.end()) return;
  auto& entries = list->second;
  entries.erase(std::remove(entries.begin(), entries.end(), nullptr), entries.end());
  if (entries.empty()) listeners_by_id.erase(list);
}

void Client::AddServerMessageListener(const ClientSession& owner, const std::int64_t& object_id,
                                      ServerMessageListener* listener) {
  if (listener == nullptr) return;
  std::lock_guard<std::mutex> lock(listener_lock);
  if (!IsCurrentSession(&owner)) return;
  auto& entries = listeners_by_id[object_id];
  if (std::find(entries.begin(), entries.end(), listener) == entries.end()) {
    entries.push_back(listener);
  }
}

void Client::AddServerMessageListener(const std::int64_t& object_id,
                                      ServerMessageListener* listener) {
  if (listener == nullptr) return;
  std::lock_guard<std::mutex> lock(listener_lock);
  // Checked under the lock: DropConnection empties the map under it after
  // setting the flag, so no registration outlives the connection.
  if (!IsConnected()) return;
  auto& entries = listeners_by_id[object_id];
  if (std::find(entries.begin(), entries.end(), listener) == entries.end()) {
    entries.push_back(listener);
  }
}

void Client::RemoveServerMessageListener(const std::int64_t& object_id,
                                         ServerMessageListener* listener) {
  if (listener == nullptr) return;
  std::unique_lock<std::mutex> lock(listener_lock);
  auto list = listeners_by_id.find(object_id);
  if (list != listeners_by_id.end()) {
    auto& entries = list->second;
    auto found = std::find(entries.begin(), entries.end(), listener);
    if (found != entries.end()) {
      if (dispatch_depth == 0) {
        entries.erase(found);
        if (entries.empty()) listeners_by_id.erase(list);
      } else {
        *found = nullptr;
        ids_to_compact.insert(object_id);
      }
    }
  }
  // The caller may free the listener once this returns: wait for a call in
  // progress on another thread. A call in progress on this thread is the
  // caller's own.
  listener_call_done.wait(lock, [&] {
    return listener_in_call != listener || listener_caller == std::this_thread::get_id();
  });
}

void Client::ScheduleDeletion(Object* proxy) {
  if (proxy == nullptr) return;
  std::lock_guard<std::mutex> lock(deletion_lock);
  pending_deletions.insert(proxy);
}

void Client::ProcessDeferredDeletions() {
  for (;;) {
    Object* next = nullptr;
    {
      std::lock_guard<std::mutex> lock(deletion_lock);
      if (pending_deletions.empty()) return;
      next = *pending_deletions.begin();
      pending_deletions.erase(pending_deletions.begin());
    }
    delete next;
  }
}

void Client::WakeReceiveLoop() {
  std::string endpoint;
  std::stop_source loop(std::nostopstate);
  {
    std::lock_guard<std::mutex> lock(connection_lock);
    if (connection_open) endpoint = wakeup_endpoint;
    loop = loop_stop;
  }
  // Not under the lock: the ping's wait is woken from here.
  loop.request_stop();
  if (endpoint.empty()) return;
  try {
    zmq::socket_t wake(API::ZmqContext::Instance(), zmq::socket_type::pair);
    wake.set(zmq::sockopt::linger, 0);
    wake.connect(endpoint);
    for (;;) {
      try {
        wake.send(zmq::const_buffer("!", 1), zmq::send_flags::dontwait);
        break;
      } catch (const zmq::error_t& error) {
        if (error.num() != EINTR) break;
      }
    }
  } catch (...) {
    // The loop also ends on the stop request within one poll limit.
  }
}

void Client::Disconnect() {
  // Waiting for our own loop would never end; the loop ends by itself after
  // a drop on this thread.
  if (IsCurrentThread()) return;
  std::stop_source attempt(std::nostopstate);
  {
    std::lock_guard<std::mutex> lock(connection_lock);
    abandon_connect = true;
    ++disconnect_requests;
    attempt = attempt_stop;
  }
  // A Connect under way ends at once, its lookup or handshake included;
  // not under the lock, which its stop takes.
  attempt.request_stop();
  std::lock_guard<std::recursive_mutex> attempt_done(connect_lock);
  EndConnection();
}

void Client::EndConnection() {
  WakeReceiveLoop();
  // A receive thread held at its gate (a listener disconnecting from inside
  // the report of the connection) must get to the wake-up byte.
  ReleaseReceiveLoop();
  Stop(-1);
  DropConnection(false);
  ProcessDeferredDeletions();
}

void Client::DropConnection(bool lost) {
  bool report = false;
  {
    std::lock_guard<std::mutex> lock(connection_lock);
    if (!connection_open) return;
    connection_open = false;
    report = announced;
    announced = false;
  }
  disconnected = true;
  if (report) {
    ForEachConnectionListener([this](ConnectionListener* l) { l->ConnectionClosing(*this); });
  }
  std::shared_ptr<RemoteSoundLibrary> library;
  std::shared_ptr<RemotePerformanceMixerFeedback> feedback;
  {
    std::lock_guard<std::mutex> lock(library_lock);
    library.swap(sound_library);
    feedback.swap(mixer_feedback);
  }
  // Deleted here unless a transfer on another thread still holds it.
  library.reset();
  feedback.reset();
  // While the directory still knows every proxy.
  ReleaseParentReferences();
  ProcessDeferredDeletions();
  const std::shared_ptr<ClientSession> ended = GetSession();
  if (!lost) {
    try {
      std::lock_guard<std::mutex> lock(connection_lock);
      if (notification_socket) notification_socket->set(zmq::sockopt::unsubscribe, "");
    } catch (...) {
    }
    if (ended) SendRemove(*ended);
  }
  // From here every call of this connection, a transfer's included, ends at
  // once as a closed connection, and nothing dials the address any more.
  if (ended) ended->Close();
  client_id = -1;
  connection_open_flag = false;
  CloseSockets();
  {
    std::lock_guard<std::recursive_mutex> directory(directory_lock);
    {
      std::lock_guard<std::mutex> lock(listener_lock);
      listeners_by_id.clear();
      ids_to_compact.clear();
      dispatch_depth = 0;
    }
    objects_by_id.clear();
    objects_by_ancestor.clear();
    objects_by_path.clear();
    paths_by_object.clear();
    ancestors_by_object.clear();
  }
  // Proxies released meanwhile are deleted, not forgotten.
  ProcessDeferredDeletions();
  {
    std::lock_guard<std::mutex> lock(descriptor_lock);
    descriptor_cache.clear();
  }
  {
    std::lock_guard<std::mutex> lock(checkpoint_lock);
    for (auto& waiter : checkpoint_waiters) waiter->cancelled = true;
    checkpoint_waiters.clear();
    checkpoint_arrived.notify_all();
  }
  if (report) {
    ForEachConnectionListener([this](ConnectionListener* l) { l->ConnectionClosed(*this); });
  }
}

void Client::SignalCheckpoint(std::uint32_t checkpoint_id) {
  std::lock_guard<std::mutex> lock(checkpoint_lock);
  for (auto& waiter : checkpoint_waiters) {
    if (waiter->id == checkpoint_id) waiter->arrived = true;
  }
  checkpoint_arrived.notify_all();
}

}  // namespace Rivaze
