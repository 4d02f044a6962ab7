#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <zmq.hpp>

#include "API/Message/ObjectMessages.pb.h"
#include "API/Message/ServerMessages.pb.h"
#include "client/ClientSession.h"
#include "client/ConnectResult.h"
#include "client/HostLookup.h"
#include "client/ObjectDirectory.h"
#include "client/ProxyFactory.h"
#include "client/ServerMessageListener.h"
#include "client/Thread.h"
#include "model/CheckpointClient.h"
#include "model/ParameterDescriptorRemapping.h"

namespace zmqrpc {
class application;
}

namespace Rivaze {

class RemoteEventManager;
class RemoteObject;
class RemoteFileSystem;
class RemoteParameterDescriptor;
class RemotePerformanceMixerFeedback;
class RemoteSoundLibrary;
class EventManagerBase;

// The one connection to the instrument's object server: the notification
// sockets and the receive thread "Client", the service stubs, the directory
// of object proxies and the shared parameter descriptors.
//
// Threads: Connect and Disconnect may be called from any thread but the
// receive thread, one at a time (a Disconnect during a Connect ends the
// attempt at once, even while the Connect still ends the connection before
// it, waits for it and then ends what it made). The receive thread polls
// notifications, pings, dispatches and deletes released proxies. Requests
// may be made from any thread that is not a transport worker.
//
// Each connection has a session of its own (ClientSession): its stubs, and
// through them everything the proxies and transfers of that connection ask.
// When the connection ends its session is closed, so the calls of a transfer
// still running end at once as a closed connection, and never go to the
// instrument of a later connection.
class Client : public ObjectDirectory, public Thread, public CheckpointClient {
 public:
  class ConnectionListener {
   public:
    virtual ~ConnectionListener() = default;
    virtual void ConnectionEstablished(Client&) {}
    virtual void ConnectionClosing(Client&) {}
    // May run on the receive thread: only post a message from here.
    virtual void ConnectionClosed(Client&) {}
    virtual void SynthRunningChanged(Client&) {}
  };

  // The timing of the liveness rules; tests shorten them.
  struct Liveness {
    std::int32_t poll_limit_ms = 1000;
    std::int32_t idle_polls_before_ping = 5;
    std::int32_t ping_deadline_ms = 2000;
    double server_silence_limit_ms = 20000.0;
    std::int32_t remove_deadline_ms = 500;
  };

  // Notifications are small; anything larger is a lying peer.
  static constexpr std::int64_t kMaxNotificationBytes = 1024 * 1024;
  // Notifications queued before ZeroMQ drops newer ones, so that a flooding
  // instrument cannot make the client hold more than this many of them.
  static constexpr int kNotificationQueueLimit = 1000;

  Client();
  ~Client() override;

  // ObjectDirectory.
  boost::intrusive_ptr<Object> GetObjectById(const std::int64_t& id) override;
  boost::intrusive_ptr<Object> ResolveObjectPath(const std::string& path) override;
  bool GetMultipleDigests(const std::vector<std::string>& paths,
                          std::vector<boost::intrusive_ptr<Object>>& out) override;
  bool GetDeepDigest(const std::string& path,
                     std::vector<boost::intrusive_ptr<Object>>& out) override;
  // The instrument's file system; it lives as long as the client.
  FileSystemBase* GetFileSystem() override;
  std::shared_ptr<SoundLibraryBase> GetSoundLibrary() override;
  std::string GetServerProductName() override;
  std::string GetServerProductNameCode() override;
  std::string GetServerProductVersion() override;
  std::string GetServerSystemArchitecture() override;
  std::string GetServerReservedText() override;

  // The API the server must report.
  virtual const char* GetIdentityText() { return ""; }
  virtual std::int32_t GetExpectedApiVersion() { return 0; }
  // Called after the stubs are made and before the handshake; further stubs
  // go over GetSession()->OpenChannel(), so they close with the connection.
  virtual void CreateExtraStubs() {}

  // Connection. Never throws: every outcome is a ConnectResult code. It
  // returns kConnected only for a connection that is up when it returns and
  // was announced to the connection listeners; a loss from then on is
  // always reported to the listeners added before the call. A connection
  // that is lost or cannot be started before that is reported to nobody
  // and leaves nothing behind: no thread, no socket, no id the instrument
  // keeps, no session that dials.
  //
  // Once `stop` is requested (or a Disconnect comes from another thread)
  // the attempt ends at once, wherever it is: the host's lookup is left to
  // finish on its own thread, and the handshake's calls end as a closed
  // connection. It then returns kConnectionLost. An instrument that had
  // already accepted the client is not told to forget it: that would be a
  // call to wait for.
  std::uint32_t Connect(const std::string& client_name, const std::string& client_version,
                        const std::string& host, std::uint32_t port,
                        const std::string& expected_product_name, std::stop_token stop = {});
  // Orderly end: ends the receive thread's wait at once, its idle ping
  // included, waits for the thread, then sends Remove and waits for its
  // answer within its limit; an instrument known to be silent (nothing
  // heard from it for as long as the receive thread waits before it pings)
  // is sent the Remove but not waited for. Safe to call when already
  // disconnected or after a lost connection. Not on the receive thread.
  void Disconnect();
  bool IsConnected() const;
  // True once a call of this connection failed because the instrument went
  // away: the notification stream may tell of the loss a moment later.
  bool PeerWentAway() const;
  void AddConnectionListener(ConnectionListener* listener);
  void RemoveConnectionListener(ConnectionListener* listener);
  // The stubs of the current connection (or of the last attempt); never
  // null once a connection was tried, and closed once it ended.
  std::shared_ptr<ClientSession> GetSession() const;
  // The resolver host names are looked up with; tests give their own.
  void SetHostResolver(HostLookup::Resolver resolver);

  // Notifications.
  void AddServerMessageListener(const std::int64_t& object_id, ServerMessageListener* listener);
  // The same, but only while `session` is the connection's: a proxy of an
  // ended connection never hears of a later instrument's objects.
  void AddServerMessageListener(const ClientSession& session, const std::int64_t& object_id,
                                ServerMessageListener* listener);
  // Does not return while another thread is calling this listener.
  void RemoveServerMessageListener(const std::int64_t& object_id, ServerMessageListener* listener);
  bool PingServer(std::int32_t deadline_ms);

  // Proxies.
  void SetProxyFactory(std::shared_ptr<ProxyFactory> factory);
  boost::intrusive_ptr<Object> GetObjectByPath(const std::string& path);
  // The object as the connection of `session` knows it: null once that
  // connection ended, so a proxy of an ended connection never resolves a
  // child or parent on a later instrument.
  boost::intrusive_ptr<Object> GetObjectById(const std::shared_ptr<ClientSession>& session,
                                             const std::int64_t& id);
  std::int64_t GetObjectId(const std::string& path);
  bool CollectModulationTargets(const std::int64_t& object_id,
                                std::vector<boost::intrusive_ptr<Object>>& out);
  // Counted look-ups in the directory, without asking the server.
  boost::intrusive_ptr<RemoteObject> FindObjectById(const std::int64_t& id);
  boost::intrusive_ptr<RemoteObject> FindObjectByPath(const std::string& path);
  void RegisterObject(const std::string& path, RemoteObject* proxy);
  void UnregisterObject(RemoteObject* proxy);
  void RenameObject(const std::int64_t& id, const std::string& new_name);
  void RenameDescendantPaths(const std::int64_t& id, const std::string& new_name);
  void ForgetObjectsUnder(const std::int64_t& old_child_id);
  // A child that resolved its parent holds it, and the parent holds its
  // resolved children: each proxy lets its parent go when the connection
  // ends, so no such pair outlives it.
  void ReleaseParentReferences();
  void ScheduleDeletion(Object* proxy);
  void ProcessDeferredDeletions();
  std::size_t CountDirectoryEntries();

  // Descriptors, one shared proxy per descriptor id and connection. Asked
  // for with the session of the proxy that needs it; null for an ended one.
  boost::shared_ptr<RemoteParameterDescriptor> GetParameterDescriptor(
      const std::shared_ptr<ClientSession>& session, const std::int64_t& descriptor_id);
  void FetchParameterDescriptors(const std::shared_ptr<ClientSession>& session,
                                 const std::vector<std::int64_t>& descriptor_ids,
                                 std::vector<boost::shared_ptr<RemoteParameterDescriptor>>& keep);
  void ForgetParameterDescriptor(const std::int64_t& descriptor_id);
  boost::shared_ptr<ParameterDescriptorRemapping::Entry> FindDescriptorRemapping(
      const std::string& name);
  void AddDescriptorRemapping(const boost::shared_ptr<ParameterDescriptorRemapping>& remapping);
  void RemoveDescriptorRemapping(const boost::shared_ptr<ParameterDescriptorRemapping>& remapping);

  // Connection-wide requests; none lets an exception out.
  void SetDateTime();
  void Quit();
  bool WriteGlobalSettings();
  bool Checkpoint(unsigned timeout_ms) override;
  boost::intrusive_ptr<Object> GetProgramFromPool(std::int64_t pool_id);
  boost::intrusive_ptr<Object> GetPerformanceFromPool(std::int64_t pool_id);

  // The modulated values of objects (and the values of modulation sources,
  // each named by an object and a source number), in the order asked. True
  // only when the instrument answered OK with one value per object and per
  // source; the outputs are emptied first. The forms with sources empty the
  // caller's list of sources when done.
  using ModulationSource = std::pair<boost::intrusive_ptr<Object>, std::int32_t>;
  bool GetModulatedValuesAndSources(const std::vector<boost::intrusive_ptr<Object>>& objects,
                                    std::vector<float>& object_values);
  bool GetModulatedValuesAndSources(const std::vector<std::string>& paths,
                                    std::vector<ModulationSource>& sources,
                                    std::vector<float>& object_values,
                                    std::vector<float>& source_values);
  bool GetModulatedValuesAndSources(const std::vector<boost::intrusive_ptr<Object>>& objects,
                                    std::vector<ModulationSource>& sources,
                                    std::vector<float>& object_values,
                                    std::vector<float>& source_values);

  // Notes and MIDI to the instrument; lives as long as the client.
  EventManagerBase* GetEventManager();
  // The mixer feedback of the current connection; null while disconnected.
  std::shared_ptr<RemotePerformanceMixerFeedback> GetMixerFeedback();

  // Long transfers bracket their requests with these (see LongRequest).
  void BeginLongRequest();
  void EndLongRequest();

  // Public state, as the application and the proxies read it.
  std::string client_name = "Unnamed Client";
  std::string client_version;
  std::atomic<std::int32_t> request_time_limit_ms{5000};
  std::atomic<std::int32_t> long_request_time_limit_ms{300000};
  std::atomic<std::int32_t> client_id{-1};
  std::atomic<bool> disconnected{true};
  std::atomic<bool> drop_on_failed_ping{true};
  std::atomic<bool> synth_running{false};
  std::atomic<std::int32_t> idle_polls{0};
  std::atomic<std::int32_t> long_requests{0};
  std::atomic<double> last_ping_ms;
  std::string server_product_name;
  std::string server_product_name_code;
  std::string server_product_version;
  std::string server_unique_system_id;
  std::string server_system_architecture;
  std::string server_reserved_text;
  std::string rejection_reason;
  // Read by the receive thread: set before Connect.
  Liveness liveness;
  // Guards the server_ texts for the getters, which any thread may call.
  std::mutex identity_lock;

  // Counters for tests and diagnostics.
  std::atomic<std::uint64_t> listener_failures{0};
  std::atomic<std::uint64_t> bad_notifications{0};

 protected:
  void Run() override;
  // The sound library of a new connection; made before the connection is
  // announced, so a failure here ends the attempt (kStartFailed).
  virtual std::shared_ptr<RemoteSoundLibrary> MakeSoundLibrary(
      const std::shared_ptr<ClientSession>& session);
  std::uint32_t Open(const std::string& client_name, const std::string& client_version,
                     const std::string& request_endpoint, const std::string& notification_endpoint,
                     const std::string& expected_product_name);
  // The attempt itself, once Connect has ended the old connection and put
  // the attempt's stop in place.
  std::uint32_t Attempt(const std::string& client_name, const std::string& client_version,
                        const std::string& host, std::uint32_t port,
                        const std::string& expected_product_name, std::stop_token stop);
  std::uint32_t IdentifyServer(const std::string& expected_product_name);

 private:
  struct CheckpointWaiter {
    std::uint32_t id = 0;
    bool arrived = false;
    bool cancelled = false;
  };

  enum class PollOutcome { kEnded, kHandled, kNothing };
  enum class PingOutcome { kAnswered, kFailed, kEnded };

  bool PollOnce(std::uint32_t awaited_checkpoint_id, bool return_on_checkpoint);
  // Pings the instrument and waits for the answer; the wait ends at once
  // when `ending` is requested (kEnded), the call left to end on its own.
  PingOutcome Ping(std::int32_t deadline_ms, std::stop_token ending);
  // Requested when the receive loop is to end (see loop_stop).
  std::stop_token LoopEnding();
  // Nothing has come from the instrument, not even its own pings, for as
  // many polls as the receive thread waits before it pings.
  bool InstrumentSilent() const;
  // The orderly end of the connection, once any attempt was asked to stop:
  // the receive thread ended, then DropConnection. Under connect_lock.
  void EndConnection();
  // One wait of at most `timeout_ms` and the handling of what it found.
  PollOutcome PollStep(int timeout_ms, std::uint32_t awaited_checkpoint_id,
                       bool return_on_checkpoint);
  // Handles what arrived while the connection was being made, so that an
  // instrument that quit meanwhile is noticed before it is announced; false
  // when the connection ended.
  bool CatchUp();
  void EndWithoutReceiveThread();
  // The end of Open once the handshake succeeded: starts the receive thread
  // and announces the connection, unless it was lost or abandoned first.
  std::uint32_t StartConnection(const std::shared_ptr<ClientSession>& opened);
  // Undoes a connection that could not be started, as an orderly end that
  // nobody hears of.
  void AbandonStart();
  void OpenSockets(const std::string& notification_endpoint);
  bool IsConnectionOpen();
  // Ends the attempt under way at once, on whichever thread asked: marks it
  // abandoned and closes its session.
  void AbandonAttempt();
  // Lets the receive thread past its gate (see loop_gate_lock).
  void ReleaseReceiveLoop();
  // Ends the receive loop: the wake-up byte ends its poll, and its ping's
  // wait ends with loop_stop.
  void WakeReceiveLoop();
  void SendRemove(ClientSession& ending);
  // Reads what the stream monitor reported; true when the stream's TCP
  // connection ended.
  bool NotificationStreamEnded();
  bool HandleNotification(std::uint32_t awaited_checkpoint_id, bool return_on_checkpoint,
                          bool& returnNow);
  void DispatchServerMessage(const RiraDarazireZirarir::ServerPublishMessage& message);
  void CompactListenerList(const std::int64_t& object_id);
  void DropConnection(bool lost);
  void CloseSockets();
  void SignalCheckpoint(std::uint32_t checkpoint_id);
  void NotifySynthRunningChanged();
  // Calls fn on each connection listener still listed, one at a time.
  void ForEachConnectionListener(const std::function<void(ConnectionListener*)>& fn);
  boost::intrusive_ptr<Object> LookUpOrBuild(const std::shared_ptr<ClientSession>& session,
                                             const std::string* path, const std::int64_t* id);
  // Whether `session` is the one of the connection that is up.
  bool IsCurrentSession(const ClientSession* session) const;
  bool GetModulatedValues(RiraDarazireZirarir::GetModulatedValuesAndSourcesRequest& request,
                          std::vector<ModulationSource>* sources, std::vector<float>& object_values,
                          std::vector<float>* source_values);
  void PrefetchDescriptors(
      const std::shared_ptr<ClientSession>& owner,
      const google::protobuf::RepeatedPtrField<RiraDarazireZirarir::GetDigestResponse>& digests,
      std::vector<boost::shared_ptr<RemoteParameterDescriptor>>& keep);
  void EraseFromPathIndex(RemoteObject* proxy);
  void InsertPath(const std::string& key, RemoteObject* proxy);
  std::shared_ptr<ProxyFactory> Factory();

  // Connection listeners; the lock is held only to copy the list.
  std::mutex connection_listener_lock;
  std::condition_variable connection_report_done;
  std::vector<ConnectionListener*> connection_listeners;
  ConnectionListener* connection_listener_in_call = nullptr;
  std::thread::id connection_listener_caller;

  // Notification listeners.
  std::mutex listener_lock;
  std::condition_variable listener_call_done;
  std::map<std::int64_t, std::vector<ServerMessageListener*>> listeners_by_id;
  std::set<std::int64_t> ids_to_compact;
  std::int32_t dispatch_depth = 0;
  ServerMessageListener* listener_in_call = nullptr;
  std::thread::id listener_caller;

  // Directory.
  std::recursive_mutex directory_lock;
  std::map<std::int64_t, RemoteObject*> objects_by_id;
  std::multimap<std::int64_t, RemoteObject*> objects_by_ancestor;
  std::map<std::string, RemoteObject*> objects_by_path;
  // Reverse indexes, so a proxy's entries are found by address even when its
  // path or ancestors changed since it was registered.
  std::multimap<RemoteObject*, std::string> paths_by_object;
  std::multimap<RemoteObject*, std::int64_t> ancestors_by_object;
  std::mutex factory_lock;
  std::shared_ptr<ProxyFactory> proxy_factory;

  std::unique_ptr<RemoteFileSystem> file_system;

  // Sound library and mixer feedback of the current connection.
  std::mutex library_lock;
  std::shared_ptr<RemoteSoundLibrary> sound_library;
  std::shared_ptr<RemotePerformanceMixerFeedback> mixer_feedback;

  std::unique_ptr<RemoteEventManager> event_manager;

  std::vector<boost::shared_ptr<ParameterDescriptorRemapping>> descriptor_remappings;

  // One Connect or Disconnect at a time; recursive, so that a connection
  // listener may disconnect from inside its report.
  std::recursive_mutex connect_lock;
  // The session of the connection, or of the attempt under way.
  mutable std::mutex session_lock;
  std::shared_ptr<ClientSession> session;

  // Sockets and endpoints: made by Open, used by the receive thread, closed
  // by DropConnection; connection_lock orders DropConnection against itself
  // and against Disconnect reading the wake-up endpoint.
  std::mutex connection_lock;
  bool connection_open = false;
  std::atomic<bool> connection_open_flag{false};
  // Set once the connection was announced: only an announced connection's
  // end is reported. Guard connection_lock.
  bool announced = false;
  // Set when the attempt under way is to end (its stop was requested, or a
  // Disconnect came). Guard connection_lock.
  bool abandon_connect = false;
  // The stop of the attempt under way (none between attempts), for a
  // Disconnect from another thread; and its session until the connection
  // is announced, for the stop to close. Guard connection_lock.
  std::stop_source attempt_stop{std::nostopstate};
  std::shared_ptr<ClientSession> attempt_session;
  // How many Disconnects were asked for: a Connect ends at once when one
  // was asked for after it began. Guard connection_lock.
  std::uint64_t disconnect_requests = 0;
  // Asked to stop when the receive loop is to end; a new one for each
  // connection. Guard connection_lock.
  std::stop_source loop_stop{std::nostopstate};
  // The host's lookup, which an attempt may leave behind. Guard connect_lock.
  HostLookup host_lookup;
  // The receive thread handles what arrived during the handshake, then
  // waits until the connection was announced (or given up), so that its
  // end is never reported before its start.
  std::mutex loop_gate_lock;
  std::condition_variable loop_gate_changed;
  bool loop_caught_up = false;
  bool loop_released = false;
  std::unique_ptr<zmq::socket_t> notification_socket;
  std::unique_ptr<zmq::socket_t> wakeup_socket;
  // Reports the end of the notification stream's TCP connection: an
  // instrument that restarts quickly is otherwise taken over silently by
  // ZeroMQ's reconnection, and the new instrument has never met this client.
  std::unique_ptr<zmq::socket_t> stream_monitor_socket;
  std::string wakeup_endpoint;
  std::string notification_endpoint;
  std::string request_endpoint;
  std::unique_ptr<zmqrpc::application> rpc_application;
  zmq::message_t receive_buffer;

  std::mutex deletion_lock;
  std::set<Object*> pending_deletions;

  std::mutex checkpoint_lock;
  std::condition_variable checkpoint_arrived;
  std::vector<std::shared_ptr<CheckpointWaiter>> checkpoint_waiters;

  std::mutex descriptor_lock;
  std::map<std::int64_t, boost::weak_ptr<RemoteParameterDescriptor>> descriptor_cache;
};

}  // namespace Rivaze
