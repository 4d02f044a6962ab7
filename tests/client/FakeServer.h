/*
 * Runs a scripted object server in the test process: a zmqrpc server on a loopback port carrying a
 * client service, an object service and a sound library service, and a ZeroMQ publisher on the
 * next port up for notifications. FakeServer registers the three services and finds a free port
 * pair when it is constructed, throwing if there is none. Tests then change the public services'
 * fields to script identities, counts and answers. The services may answer on other threads than
 * the test's, so the state they share with the test sits behind mutexes or in atomics. Publishing
 * and restarting the publisher take one mutex, so a send never meets a socket being replaced.
 */
#pragma once

// A scripted object server on 127.0.0.1 for the client's tests: a client
// service whose identity and answers a test sets, a small object tree, and a
// publisher on the request port plus one. Its ports lie below the range of
// outgoing connections, as the emulated instrument's do.

#include <zmq.hpp>

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "API/Message/ClientMessages.zmqrpc.h"
#include "API/Message/ObjectMessages.zmqrpc.h"
#include "API/Message/ServerMessages.pb.h"
#include "API/Message/SoundLibraryMessages.zmqrpc.h"
#include "OutgoingPortRange.h"
#include "zmqrpc/application.h"
#include "zmqrpc/handover.h"
#include "zmqrpc/server.h"

namespace Rivaze::testing {

namespace rdz = RiraDarazireZirarir;

// Supplies the answers of IdentifyServer and Add. The defaults give a successful identify and add,
// with client id 7.
struct FakeIdentity {
  std::string api_name = "Rivaze Development";
  std::int32_t api_version = 1;
  std::int32_t api_version_minor = 0;
  std::string product_name = "rerur";
  rdz::QueryResult identify_result = rdz::RESULT_OK;
  rdz::QueryResult add_result = rdz::RESULT_OK;
  // 0 and below refuse the client.
  std::int32_t client_id = 7;
  std::string rejection_reason;
  bool synth_unavailable = false;
};

class FakeClientService : public rdz::ClientService {
 public:
  // Answers from identity under the mutex, so a test's changes to it are seen whole. The product
  // code and version strings are fixed.
  void IdentifyServer(const rdz::ClientIdentifyServerRequest&,
                      std::unique_ptr<zmqrpc::server_channel> channel) override {
    std::lock_guard<std::mutex> lock(mutex);
    rdz::ClientIdentifyServerResponse response;
    response.set_result(identity.identify_result);
    response.set_api_name(identity.api_name);
    response.set_api_version(identity.api_version);
    // Deprecated in the schema, still sent by older firmware.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    response.set_api_version_minor(identity.api_version_minor);
#pragma GCC diagnostic pop
    response.set_product_name(identity.product_name);
    response.set_product_name_code("w52736");
    response.set_product_version("1.0.3");
    channel->send(response);
  }
  // Records the client's name for the test and answers with the scripted result, id, reason and
  // synth flag.
  void Add(const rdz::ClientAddRequest& request,
           std::unique_ptr<zmqrpc::server_channel> channel) override {
    std::lock_guard<std::mutex> lock(mutex);
    last_client_name = request.client_name();
    rdz::ClientAddResponse response;
    response.set_result(identity.add_result);
    response.set_client_id(identity.client_id);
    response.set_rejection_reason(identity.rejection_reason);
    response.set_synth_is_unavailable(identity.synth_unavailable);
    channel->send(response);
  }
  // Touches only atomics, so it takes no lock. Clearing answer_removes leaves the request without
  // a reply.
  void Remove(const rdz::ClientRemoveRequest& request,
              std::unique_ptr<zmqrpc::server_channel> channel) override {
    removed_id = request.client_id();
    ++removes;
    if (answer_removes) channel->send(rdz::ClientRemoveResponse());
  }
  // Counts every ping, including those left unanswered when answer_pings is false.
  void Ping(const rdz::ClientPingRequest&,
            std::unique_ptr<zmqrpc::server_channel> channel) override {
    ++pings;
    if (answer_pings) channel->send(rdz::ClientPingResponse());
  }
  // Keeps a copy of the whole request so a test can check the date and time the client sent.
  void SetDateTime(const rdz::SetDateTimeRequest& request,
                   std::unique_ptr<zmqrpc::server_channel> channel) override {
    std::lock_guard<std::mutex> lock(mutex);
    last_date_time = request;
    channel->send(rdz::SetDateTimeResponse());
  }

  // Guards identity, last_client_name and last_date_time. The counters and switches are atomics
  // instead.
  std::mutex mutex;
  FakeIdentity identity;
  std::string last_client_name;
  rdz::SetDateTimeRequest last_date_time;
  std::atomic<int> pings{0};
  std::atomic<int> removes{0};
  std::atomic<int> removed_id{0};
  std::atomic<bool> answer_pings{true};
  std::atomic<bool> answer_removes{true};
};

// Objects by id and by path; a digest names the id, name, path and parents.
class FakeObjectService : public rdz::ObjectService {
 public:
  // The name is the text after the last '|'. A path without '|' gives npos, and npos + 1 wraps to
  // 0, so the whole path becomes the name. For example, "|a|b" is named "b" and the root "|" gets
  // an empty name. Adding an id again replaces the earlier object.
  void AddObject(std::int64_t id, const std::string& path, std::vector<std::int64_t> parents) {
    std::lock_guard<std::mutex> lock(mutex);
    rdz::GetDigestResponse digest;
    digest.set_object_id(id);
    digest.set_full_path(path);
    digest.set_name(path.substr(path.rfind('|') + 1));
    for (const std::int64_t parent : parents) digest.add_parent_id(parent);
    objects[id] = digest;
  }
  void GetDigest(const rdz::GetDigestRequest& request,
                 std::unique_ptr<zmqrpc::server_channel> channel) override {
    // The counter is atomic, so it is bumped before taking the lock.
    ++digests;
    std::lock_guard<std::mutex> lock(mutex);
    rdz::GetDigestResponse response;
    response.set_result(rdz::RESULT_NO_OBJECT);
    // Scans every object without stopping, so if several match, the last in id order wins. An
    // empty path is taken to mean the root "|".
    for (const auto& [id, digest] : objects) {
      const auto& where = request.object_path();
      if ((where.has_id() && where.id() == id) ||
          (where.has_path() && (where.path() == digest.full_path() ||
                                (where.path().empty() && digest.full_path() == "|")))) {
        // Copying the stored digest overwrites the result field, so RESULT_OK has to be set after
        // the copy.
        response = digest;
        response.set_result(rdz::RESULT_OK);
      }
    }
    channel->send(response);
  }
  // Returns one digest per requested path, in request order, matching by path only. An unknown
  // path leaves an empty digest in its place, and the overall result is always OK.
  void GetMultipleDigests(const rdz::GetMultipleDigestsRequest& request,
                          std::unique_ptr<zmqrpc::server_channel> channel) override {
    std::lock_guard<std::mutex> lock(mutex);
    rdz::GetMultipleDigestsResponse response;
    response.set_result(rdz::RESULT_OK);
    for (const auto& where : request.object_path()) {
      rdz::GetDigestResponse* digest = response.add_digest();
      for (const auto& [id, known] : objects) {
        if (where.path() == known.full_path()) *digest = known;
      }
    }
    // Removes the last digest, so the answer holds one fewer than were asked for.
    if (drop_one_digest && response.digest_size() > 0) response.mutable_digest()->RemoveLast();
    channel->send(response);
  }

  std::mutex mutex;
  std::map<std::int64_t, rdz::GetDigestResponse> objects;
  std::atomic<int> digests{0};
  std::atomic<bool> drop_one_digest{false};
};

// A sound library that answers with whatever counts a test scripts.
class FakeSoundLibraryService : public rdz::SoundLibraryService {
 public:
  void GetRowIdsForUuids(const rdz::GetRowIdsForUuidsRequest& request,
                         std::unique_ptr<zmqrpc::server_channel> channel) override {
    rdz::GetRowIdsForUuidsResponse response;
    // Row ids count up from 100, one per uuid plus row_id_surplus. A negative surplus gives fewer:
    // 3 uuids with surplus −1 give 100 and 101.
    for (int i = 0; i < request.uuid_size() + row_id_surplus; ++i) response.add_row_id(100 + i);
    channel->send(response);
  }
  void ExportToBuffer(const rdz::ExportToBufferRequest& request,
                      std::unique_ptr<zmqrpc::server_channel> channel) override {
    ++exports;
    rdz::ExportToBufferResponse response;
    // Each buffer names its row id, such as "row 42". Extra buffers added by buffer_surplus say
    // "row -1".
    for (int i = 0; i < request.row_id_size() + buffer_surplus; ++i) {
      response.add_buffer("row " +
                          std::to_string(i < request.row_id_size() ? request.row_id(i) : -1));
    }
    channel->send(response);
  }
  void ImportFromBuffer(const rdz::ImportFromBufferRequest& request,
                        std::unique_ptr<zmqrpc::server_channel> channel) override {
    ++imports;
    rdz::ImportFromBufferResponse response;
    // The imported count always equals the buffers sent. The records listed add record_surplus,
    // and each carries record_uuid with row ids counting from 0.
    response.set_num_records_imported(request.buffer_size());
    for (int i = 0; i < request.buffer_size() + record_surplus; ++i) {
      rdz::ImportedRecord* record = response.add_imported_record();
      record->set_uuid(record_uuid);
      record->set_row_id(i);
    }
    channel->send(response);
  }

  // Scripted answers for the remaining library calls, by method name: each
  // call takes the next queued answer (the last one stays), or a bare OK.
  void Script(const std::string& method, const google::protobuf::Message& answer) {
    std::lock_guard<std::mutex> lock(script_mutex);
    answers[method].push_back(answer.SerializeAsString());
  }
  // The same with an answer already in its wire form ("" answers a bare OK).
  void ScriptWire(const std::string& method, const std::string& answer) {
    std::lock_guard<std::mutex> lock(script_mutex);
    answers[method].push_back(answer);
  }
  // Returns a copy, so the test can read it while the server keeps recording.
  std::vector<std::string> Requests(const std::string& method) {
    std::lock_guard<std::mutex> lock(script_mutex);
    return requests[method];
  }
  void ClearScript() {
    std::lock_guard<std::mutex> lock(script_mutex);
    answers.clear();
    requests.clear();
  }

// Defines one override per method that logs the serialized request and fills the response from
// that method's queue. With no queue, the default response goes out.
#define FAKE_SCRIPTED_METHOD(Method)                                      \
  void Method(const rdz::Method##Request& request,                        \
              std::unique_ptr<zmqrpc::server_channel> channel) override { \
    rdz::Method##Response response;                                       \
    Answer(#Method, request, response);                                   \
    channel->send(response);                                              \
  }
  FAKE_SCRIPTED_METHOD(ImportFolder)
  FAKE_SCRIPTED_METHOD(ImportFile)
  FAKE_SCRIPTED_METHOD(UpdateObjectInfo)
  FAKE_SCRIPTED_METHOD(DuplicateSound)
  FAKE_SCRIPTED_METHOD(DeleteSound)
  FAKE_SCRIPTED_METHOD(DeleteAllSoundsForType)
  FAKE_SCRIPTED_METHOD(UpdateMetadata)
  FAKE_SCRIPTED_METHOD(AddTag)
  FAKE_SCRIPTED_METHOD(RemoveTag)
  FAKE_SCRIPTED_METHOD(RebuildDatabase)
  FAKE_SCRIPTED_METHOD(ReadRecord)
  FAKE_SCRIPTED_METHOD(ReadMultipleRecords)
  FAKE_SCRIPTED_METHOD(GetExampleRecord)
  FAKE_SCRIPTED_METHOD(GetIdsMatchingDataTypes)
  FAKE_SCRIPTED_METHOD(GetCollectionMultiSampleList)
  FAKE_SCRIPTED_METHOD(RemapMultiSampleReferences)
  FAKE_SCRIPTED_METHOD(GetMultiSampleRemapTable)
  FAKE_SCRIPTED_METHOD(GetCollectionNames)
  FAKE_SCRIPTED_METHOD(GetUniqueStringValues)
  FAKE_SCRIPTED_METHOD(SetSampleCollectionPreload)
  FAKE_SCRIPTED_METHOD(GetTotalWaveMotionDataSize)
  FAKE_SCRIPTED_METHOD(GetStorageSize)
  FAKE_SCRIPTED_METHOD(GetInstruments)
  FAKE_SCRIPTED_METHOD(GetAllSampleCollectionInfo)
  FAKE_SCRIPTED_METHOD(CreateView)
  FAKE_SCRIPTED_METHOD(DeleteView)
  FAKE_SCRIPTED_METHOD(CountResults)
  FAKE_SCRIPTED_METHOD(ReadRecords)
  FAKE_SCRIPTED_METHOD(GetIndexOfRowID)
  FAKE_SCRIPTED_METHOD(GetRowIDVectorOfIndex)
  FAKE_SCRIPTED_METHOD(ExportAll)
  FAKE_SCRIPTED_METHOD(ExportLibrary)
  FAKE_SCRIPTED_METHOD(ExportSoundList)
  FAKE_SCRIPTED_METHOD(ExportSoundListBundle)
  FAKE_SCRIPTED_METHOD(UpdateProgramInPerformance)
  FAKE_SCRIPTED_METHOD(PerformSoundConversionTasks)
  FAKE_SCRIPTED_METHOD(GenerateReport)
#undef FAKE_SCRIPTED_METHOD

  void Answer(const std::string& method, const google::protobuf::Message& request,
              google::protobuf::Message& response) {
    std::lock_guard<std::mutex> lock(script_mutex);
    requests[method].push_back(request.SerializeAsString());
    auto& queue = answers[method];
    if (queue.empty()) return;
    // ParseFromString clears the response before filling it, so no default fields survive a
    // scripted answer.
    response.ParseFromString(queue.front());
    // The last answer stays queued and repeats: scripting A then B answers A, B, B and so on.
    if (queue.size() > 1) queue.pop_front();
  }

  std::mutex script_mutex;
  // Keeps answers as serialized bytes per method name, so one map serves every response type.
  std::map<std::string, std::deque<std::string>> answers;
  std::map<std::string, std::vector<std::string>> requests;

  std::atomic<int> row_id_surplus{0};
  std::atomic<int> buffer_surplus{0};
  std::atomic<int> record_surplus{0};
  // Sixteen bytes, the size of a uuid.
  std::string record_uuid = std::string(16, '\x11');
  std::atomic<int> exports{0};
  std::atomic<int> imports{0};
};

class FakeServer {
 public:
  // Serves its own clients and objects members as the client and object services.
  FakeServer() : FakeServer(clients, objects) {}
  // Serves a test's own client and object services in place of the scripted
  // ones; they outlive the server.
  FakeServer(rdz::ClientService& clientService, rdz::ObjectService& objectService)
      : app_(Options()), server_(app_), publisher_(context_, zmq::socket_type::pub) {
    server_.register_service(&clientService);
    server_.register_service(&objectService);
    server_.register_service(&library);
    // With a linger of 0, closing the socket drops unsent messages instead of waiting for them.
    // RestartPublisher sets it again on the new socket.
    publisher_.set(zmq::sockopt::linger, 0);
    // Tries candidate ports through BindPair, which binds both sockets or neither. A result of 0
    // means no pair was found.
    port_ = Emulator::BindPortPairBelowOutgoingRange(
        [this](std::uint16_t port) { return BindPair(port); });
    // Thrown from the constructor: the test that made the server fails
    // with this, and the others run on.
    if (port_ == 0) {
      throw std::runtime_error(
          "the fake server found no two free neighbouring ports below those of outgoing "
          "connections");
    }
  }
  // Terminates the application before the members are destroyed.
  ~FakeServer() { app_.terminate(); }

  // Returns the request port. Notifications go out on Port() + 1.
  std::uint32_t Port() const { return static_cast<std::uint32_t>(port_); }

  void Publish(const rdz::ServerPublishMessage& message) {
    PublishRaw(message.SerializeAsString());
  }
  // Sends the bytes as given, so a test can publish any bytes at all. The lock keeps a send from
  // overlapping RestartPublisher.
  void PublishRaw(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(publish_mutex_);
    zmqrpc::handover::release_bytes(bytes.data(), bytes.size());
    publisher_.send(zmq::buffer(bytes));
  }
  // The notification half of an instrument that restarted: the old stream
  // ends and a new publisher takes the same port, while the request half
  // answers as before.
  void RestartPublisher() {
    std::lock_guard<std::mutex> lock(publish_mutex_);
    // Closing ends the old stream. A new socket is then needed, because a closed ZeroMQ socket
    // cannot be bound again.
    publisher_.close();
    publisher_ = zmq::socket_t(context_, zmq::socket_type::pub);
    publisher_.set(zmq::sockopt::linger, 0);
    // ZeroMQ closes the old listener on its own thread: retry the port briefly.
    for (int attempt = 0;; ++attempt) {
      try {
        publisher_.bind("tcp://127.0.0.1:" + std::to_string(port_ + 1));
        return;
      } catch (const zmq::error_t&) {
        // Gives up after 101 tries, which is about a second of 10 ms sleeps, and rethrows the last
        // bind error.
        if (attempt == 100) throw;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }
  // Uses object id 1 with a server_ping, the same ping AwaitNotificationStream sends.
  void Ping() {
    rdz::ServerPublishMessage message;
    message.set_object_id(1);
    message.mutable_server_ping();
    Publish(message);
  }

  FakeClientService clients;
  FakeObjectService objects;
  FakeSoundLibraryService library;

 private:
  // Requests on `port`, notifications on the next one, or neither.
  bool BindPair(std::uint16_t port) {
    const std::string notifications = "tcp://127.0.0.1:" + std::to_string(port + 1);
    try {
      // Binds the publisher first. If the request port then fails, unbinding frees port + 1 so the
      // next candidate starts with nothing bound.
      publisher_.bind(notifications);
    } catch (const zmq::error_t&) {
      return false;
    }
    try {
      server_.bind("tcp://127.0.0.1:" + std::to_string(port));
      return true;
    } catch (const zmq::error_t&) {
      publisher_.unbind(notifications);
      return false;
    }
  }

  static zmqrpc::application::options Options() {
    zmqrpc::application::options options;
    options.connection_manager_threads = 2;
    return options;
  }

  // Declaration order is construction order: app_ comes before server_, which is built from it,
  // and context_ before publisher_, which is made in it.
  zmqrpc::application app_;
  zmqrpc::server server_;
  zmq::context_t context_;
  zmq::socket_t publisher_;
  std::mutex publish_mutex_;
  // Stays 0 until a port pair is bound, and the constructor throws if it is still 0.
  int port_ = 0;
};

}  // namespace Rivaze::testing
