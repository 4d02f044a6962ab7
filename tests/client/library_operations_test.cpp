/*
 * Checks RemoteSoundLibrary's request and answer handling against a FakeServer whose library
 * service replies from scripts and records the bytes of every request. Operations() lists, for
 * each method, a call, the exact serialized request it must send and an answer it accepts. One
 * test replays the whole list, first with that answer and then with a refusal. The other tests
 * cover ids of the wrong length, batching, merging of updated row sets, what a failed call leaves
 * in its outputs, counts used despite a failure result, and preload requests sent only on a
 * change. Parse, Wire and Quoted build the expected messages from protobuf text format.
 */
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "ClientTestSupport.h"
#include "FakeServer.h"
#include "client/ConnectResult.h"
#include "client/RemoteSoundLibrary.h"
#include "client/STGClient.h"
#include "model/UuidConversions.h"

namespace Rivaze::testing {
namespace {

using Library = RemoteSoundLibrary;

// A text that does not parse fails the current test through EXPECT_TRUE, but the partly filled
// message is still returned.
template <typename M>
M Parse(const std::string& text) {
  M message;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message)) << text;
  return message;
}

// Serialized bytes can be compared directly with what the FakeServer records.
template <typename M>
std::string Wire(const std::string& text) {
  return Parse<M>(text).SerializeAsString();
}

// Bytes as a quoted text-format string.
std::string Quoted(const std::string& bytes) {
  // Every byte becomes a backslash and three octal digits, for example 0x0A becomes \012, so any
  // byte value, quotes and nulls included, survives text-format parsing. escaped has room for the
  // four characters and the terminating null.
  std::string out = "\"";
  for (const unsigned char c : bytes) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\%03o", c);
    out += escaped;
  }
  return out + "\"";
}

const Poco::UUID kSample("00112233-4455-6677-8899-aabbccddeeff");
const Poco::UUID kCached("10112233-4455-6677-8899-aabbccddeeff");

// The 16 raw bytes of a UUID, the form the messages carry.
std::string Bytes(const Poco::UUID& uuid) {
  std::string bytes;
  UuidToBytes(uuid, bytes);
  return bytes;
}

class LibraryOperations : public ::testing::Test {
 protected:
  // Two collections are scripted: kCached with preload set, and one whose id is the five bytes
  // "short". The last check of IdsOfTheWrongLengthFromTheInstrumentAreSkipped shows that only the
  // first is cached.
  void SetUp() override {
    rdz::GetAllSampleCollectionInfoResponse collections;
    auto* cached = collections.add_collection_info();
    cached->set_uuid(Bytes(kCached));
    cached->set_preload(true);
    collections.add_collection_info()->set_uuid("short");
    server.library.Script("GetAllSampleCollectionInfo", collections);
    UseQuickLiveness(client);
    client.liveness.server_silence_limit_ms = 60000;
    ASSERT_EQ(client.Connect("a", "1", "127.0.0.1", server.Port(), ""), ConnectResult::kConnected);
    // The cast exposes RemoteSoundLibrary members. It yields null if the library is another type,
    // and the ASSERT then stops the test.
    library = std::dynamic_pointer_cast<Library>(client.GetSoundLibrary());
    ASSERT_NE(library, nullptr);
  }
  void TearDown() override {
    library.reset();
    client.Disconnect();
  }

  // Returns the recorded serialized requests for the method, in the order they were sent.
  std::vector<std::string> Sent(const std::string& method) {
    return server.library.Requests(method);
  }

  FakeServer server;
  STGClient client;
  std::shared_ptr<Library> library;
};

// An empty request or answer string is an empty serialized message. For RebuildDatabase this means
// the call must send a request with no fields set.
struct OperationCase {
  std::string method;
  std::function<bool(Library&)> call;
  std::string request;  // what the call must send, on the wire
  std::string answer;   // an OK answer the call accepts
};

std::vector<OperationCase> Operations() {
  // A RowIdSet holds rows from first up to but not including end, so ids is rows 3 and 4. Range
  // calls send it as id_range 3, 5.
  const RowIdSet ids(3, 5);
  const std::string idRange = "id_range: 3 id_range: 5";
  SoundLibraryBase::ImportOptions import;
  import.path = Poco::Path("/sounds/new");
  import.make_unique = true;
  import.sound_list_name = "List";
  import.dry_run = true;
  // The option sound_list_name goes on the wire as sound_list_name_to_create.
  const std::string importText =
      R"(path: "/sounds/new" make_unique: true sound_list_name_to_create: "List" dry_run: true)";
  return {
      {"ImportFolder",
       [=](Library& l) {
         SoundLibraryBase::ImportResult r;
         return l.ImportFolder(import, r);
       },
       Wire<rdz::ImportFolderRequest>(importText), ""},
      {"ImportFile",
       [=](Library& l) {
         SoundLibraryBase::ImportResult r;
         return l.ImportFile(import, r);
       },
       Wire<rdz::ImportFileRequest>(importText), ""},
      {"UpdateObjectInfo",
       [](Library& l) {
         std::int64_t row = 0;
         return l.UpdateObjectInfo(Parse<rdz::ObjectInfo>(R"(name: "n")"), row);
       },
       Wire<rdz::UpdateObjectInfoRequest>(R"(object_info { name: "n" })"), ""},
      {"DuplicateSound",
       [](Library& l) {
         SoundLibraryBase::DuplicateOptions options;
         options.should_rename = true;
         SoundLibraryBase::DuplicateResult r;
         // With two ids and a batch size of 5, one request carries both source ids.
         return l.DuplicateSoundsInBatches({4, 9}, options, 5, r);
       },
       Wire<rdz::DuplicateSoundRequest>("source_id: 4 source_id: 9 should_rename: true"), ""},
      {"DeleteSound", [=](Library& l) { return l.DeleteSound(ids); },
       Wire<rdz::DeleteSoundRequest>(idRange), ""},
      {"DeleteAllSoundsForType",
       [](Library& l) { return l.DeleteAllSoundsForType({rdz::SoundDatabase::DATA_TYPE_SAMPLE}); },
       Wire<rdz::DeleteAllSoundsForTypeRequest>("data_type: DATA_TYPE_SAMPLE"), ""},
      {"UpdateMetadata",
       [=](Library& l) {
         // The request lists COLUMN_UUID before COLUMN_NAME, whatever order the caller gives.
         return l.UpdateMetadata(ids,
                                 {rdz::SoundDatabase::COLUMN_NAME, rdz::SoundDatabase::COLUMN_UUID},
                                 Parse<SoundDatabaseRecord>("id: 8"));
       },
       Wire<rdz::UpdateMetadataRequest>(
           idRange + " column_to_update: COLUMN_UUID column_to_update: COLUMN_NAME "
                     "example_record { id: 8 }"),
       ""},
      {"AddTag",
       [=](Library& l) {
         // The tags go on the wire in the order given.
         return l.AddTag(ids, {"b", "a"});
       },
       Wire<rdz::AddTagRequest>(idRange + R"( tag: "b" tag: "a")"), ""},
      {"RemoveTag", [=](Library& l) { return l.RemoveTag(ids, {"b"}); },
       Wire<rdz::RemoveTagRequest>(idRange + R"( tag: "b")"), ""},
      {"RebuildDatabase",
       [](Library& l) {
         // The request must serialize to no bytes.
         SoundLibraryBase::ImportResult r;
         return l.RebuildDatabase(r);
       },
       "", ""},
      {"ReadRecord",
       [](Library& l) {
         SoundDatabaseRecord r;
         return l.ReadRecord(12, r);
       },
       Wire<rdz::ReadRecordRequest>("row_id: 12"), ""},
      {"ReadRecord",
       [](Library& l) {
         // The lookup by UUID sends its 16 raw bytes in the uuid field instead of a row id.
         SoundDatabaseRecord r;
         return l.ReadRecord(kSample, r);
       },
       Wire<rdz::ReadRecordRequest>("uuid: " + Quoted(Bytes(kSample))), ""},
      {"ReadMultipleRecords",
       [=](Library& l) {
         SoundDatabaseRecords r;
         // This call needs an answer with a record for each of rows 3 and 4;
         // FailedReadsKeepWhatTheCallerHeld shows that a short answer fails.
         return l.ReadMultipleRecords(ids, r);
       },
       Wire<rdz::ReadMultipleRecordsRequest>("row_id: 3 row_id: 5"),
       Wire<rdz::ReadMultipleRecordsResponse>("record { id: 3 } record { id: 4 }")},
      {"GetExampleRecord",
       [=](Library& l) {
         std::set<SoundDatabaseColumn> columns{rdz::SoundDatabase::COLUMN_NAME};
         SoundDatabaseRecord r;
         return l.GetExampleRecord(ids, columns, r);
       },
       Wire<rdz::GetExampleRecordRequest>(idRange + " column: COLUMN_NAME"), ""},
      {"GetIdsMatchingDataTypes",
       [](Library& l) {
         RowIdSet out;
         return l.GetIdsMatchingDataTypes({rdz::SoundDatabase::DATA_TYPE_SAMPLE}, out);
       },
       Wire<rdz::GetIdsMatchingDataTypesRequest>("data_type: DATA_TYPE_SAMPLE"), ""},
      {"GetCollectionMultiSampleList",
       [](Library& l) {
         std::vector<std::pair<Poco::UUID, std::string>> out;
         // The bank names are passed as B2, A1 but must be sent as A1 then B2.
         return l.GetCollectionMultiSampleList({"B2", "A1"}, out);
       },
       Wire<rdz::GetCollectionMultiSampleListRequest>(
           R"(from_bank_name: "A1" from_bank_name: "B2")"),
       ""},
      {"GetMultiSampleRemapTable",
       [](Library& l) {
         std::map<Poco::UUID, Poco::UUID> table;
         std::string log;
         return l.GetMultiSampleRemapTable({{kSample, "S"}}, {"T"}, table, log);
       },
       Wire<rdz::GetMultiSampleRemapTableRequest>(
           "source_uuid_name { uuid: " + Quoted(Bytes(kSample)) +
           R"( name: "S" } target_bank_name: "T")"),
       ""},
      {"GetCollectionNames",
       [](Library& l) {
         std::vector<std::string> names;
         return l.GetCollectionNames({rdz::SoundDatabase::DATA_TYPE_MULTISAMPLE}, names);
       },
       Wire<rdz::GetCollectionNamesRequest>("data_type: DATA_TYPE_MULTISAMPLE"), ""},
      {"GetUniqueStringValues",
       [](Library& l) {
         std::set<std::string> values;
         return l.GetUniqueStringValues(rdz::SoundDatabase::COLUMN_NAME,
                                        rdz::SoundDatabase::DATA_TYPE_SAMPLE, values);
       },
       Wire<rdz::GetUniqueStringValuesRequest>("column: COLUMN_NAME data_type: DATA_TYPE_SAMPLE"),
       ""},
      {"SetSampleCollectionPreload",
       [](Library& l) { return l.SetSampleCollectionPreload(kSample, true); },
       Wire<rdz::SetSampleCollectionPreloadRequest>("collection_uuid: " + Quoted(Bytes(kSample)) +
                                                    " preload: true"),
       ""},
      {"GetStorageSize",
       [=](Library& l) {
         std::uint64_t size = 0;
         return l.GetStorageSize(ids, size);
       },
       Wire<rdz::GetStorageSizeRequest>("row_id: 3 row_id: 5"), ""},
  };
}

TEST_F(LibraryOperations, EachOperationSendsItsRequestAndFailsOnAnErrorResult) {
  // The one refusal is scripted for every method in turn.
  rdz::DeleteSoundResponse refusal;  // every answer carries its result first
  refusal.set_result(rdz::RESULT_NO_OBJECT);
  for (const OperationCase& c : Operations()) {
    SCOPED_TRACE(c.method);
    // Clearing the script means each case sees only its own answer.
    server.library.ClearScript();
    // Under the script's lock: a call that timed out may still be answered.
    server.library.ScriptWire(c.method, c.answer);
    EXPECT_TRUE(c.call(*library));
    auto sent = Sent(c.method);
    // Each call must send exactly one request.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], c.request);

    server.library.ClearScript();
    server.library.Script(c.method, refusal);
    // The same call must now return false.
    EXPECT_FALSE(c.call(*library));
  }
}

TEST_F(LibraryOperations, IdsOfTheWrongLengthFromTheInstrumentAreSkipped) {
  const std::string good = Quoted(Bytes(kSample));
  // Two result ids and three result uuids: only the 16-byte uuid is kept, while "short" and the
  // empty one are skipped. The ids are appended after the 1 the caller already held.
  server.library.Script("DuplicateSound", Parse<rdz::DuplicateSoundResponse>(
                                              "result_id: 20 result_id: 21 result_uuid: " + good +
                                              R"( result_uuid: "short" result_uuid: "")"));
  SoundLibraryBase::DuplicateResult duplicates;
  duplicates.result_ids = {1};
  // Two ids with a batch size of 2 make a single request.
  ASSERT_TRUE(library->DuplicateSoundsInBatches({4, 9}, {}, 2, duplicates));
  EXPECT_EQ(duplicates.result_ids, (std::vector<std::int64_t>{1, 20, 21}));
  EXPECT_EQ(duplicates.result_uuids, std::vector<Poco::UUID>{kSample});

  // The 18-byte uuid is skipped, and the valid pair is appended after the caller's "kept" entry.
  server.library.Script("GetCollectionMultiSampleList",
                        Parse<rdz::GetCollectionMultiSampleListResponse>(
                            "uuid_name { uuid: " + good + R"( name: "ok" } )" +
                            R"(uuid_name { uuid: "0123456789abcdefXX" name: "long" })"));
  std::vector<std::pair<Poco::UUID, std::string>> list{{kCached, "kept"}};
  ASSERT_TRUE(library->GetCollectionMultiSampleList({"A"}, list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1], std::make_pair(kSample, std::string("ok")));

  // An entry is kept only when both of its ids are 16 bytes. The first has "x" as its target and
  // the second has an empty source, so only the third reaches the table.
  server.library.Script("GetMultiSampleRemapTable",
                        Parse<rdz::GetMultiSampleRemapTableResponse>(
                            "remap_uuid { from_uuid: " + good + " to_uuid: \"x\" } " +
                            "remap_uuid { from_uuid: \"\" to_uuid: " + good + " } " +
                            "remap_uuid { from_uuid: " + good +
                            " to_uuid: " + Quoted(Bytes(kCached)) + R"( } result_log: "done")"));
  std::map<Poco::UUID, Poco::UUID> table;
  std::string log;
  ASSERT_TRUE(library->GetMultiSampleRemapTable({}, {}, table, log));
  EXPECT_EQ(table, (std::map<Poco::UUID, Poco::UUID>{{kSample, kCached}}));
  EXPECT_EQ(log, "done");
  // The collection whose id was five bytes long was never cached.
  EXPECT_EQ(library->GetSampleCollections().size(), 1u);
}

// In batches of 2, rows 1 and 2 go out as one range from 1 to 3. The second batch must end at
// largest itself, with no wrapped value.
TEST_F(LibraryOperations, DeletesInBatchesWithoutWrappingTheLargestId) {
  const std::int64_t largest = std::numeric_limits<std::int64_t>::max();
  ASSERT_TRUE(library->DeleteSoundsInBatches({1, 2, largest - 1, largest}, 2));
  const auto sent = Sent("DeleteSound");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], Wire<rdz::DeleteSoundRequest>("id_range: 1 id_range: 3"));
  EXPECT_EQ(sent[1], Wire<rdz::DeleteSoundRequest>("id_range: " + std::to_string(largest - 1) +
                                                   " id_range: " + std::to_string(largest)));
  // An empty set with a batch size of 0 succeeds, but a non-empty one fails.
  EXPECT_TRUE(library->DeleteSoundsInBatches({}, 0));
  EXPECT_FALSE(library->DeleteSoundsInBatches({1}, 0));
}

// Each scripted response answers one request, in order. Three infos in batches of 2 make two
// requests: the first answer gives rows 3 to 5 and the second gives 5 to 6, once the reversed 9, 8
// pair and the odd trailing 40 are dropped.
TEST_F(LibraryOperations, UpdatedRowSetsMergeAcrossBatches) {
  server.library.Script("UpdateObjectInfo",
                        Parse<rdz::UpdateObjectInfoResponse>(
                            "updated_row_id_sparse_set: 3 updated_row_id_sparse_set: 5"));
  server.library.Script("UpdateObjectInfo",
                        Parse<rdz::UpdateObjectInfoResponse>(
                            // A reversed pair and a trailing odd value are dropped.
                            "updated_row_id_sparse_set: 5 updated_row_id_sparse_set: 6 "
                            "updated_row_id_sparse_set: 9 updated_row_id_sparse_set: 8 "
                            "updated_row_id_sparse_set: 40"));
  RowIdSet updated(100, 101);
  ASSERT_TRUE(library->UpdateObjectInfoInBatches(std::vector<rdz::ObjectInfo>(3), 2, updated));
  // The merged result replaces the 100 to 101 the caller passed in instead of adding to it.
  EXPECT_EQ(updated, RowIdSet(3, 6));

  // With no script the row becomes 0; when an answer names rows 7 to 9, the row becomes 7.
  std::int64_t row = -1;
  server.library.ClearScript();
  ASSERT_TRUE(library->UpdateObjectInfo({}, row));
  EXPECT_EQ(row, 0);
  server.library.Script("UpdateObjectInfo",
                        Parse<rdz::UpdateObjectInfoResponse>(
                            "updated_row_id_sparse_set: 7 updated_row_id_sparse_set: 9"));
  ASSERT_TRUE(library->UpdateObjectInfo({}, row));
  EXPECT_EQ(row, 7);
}

TEST_F(LibraryOperations, FailedReadsKeepWhatTheCallerHeld) {
  server.library.Script("ReadMultipleRecords", Parse<rdz::ReadMultipleRecordsResponse>(
                                                   "record { id: 10 } record { id: 11 }"));
  SoundDatabaseRecords records;
  records.Add()->set_id(1);
  // Three rows are asked for but only two records come back, so the call fails and the caller's
  // record stays.
  EXPECT_FALSE(library->ReadMultipleRecords(RowIdSet(10, 13), records));
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(records[0].id(), 1);

  server.library.Script("GetExampleRecord", Parse<rdz::GetExampleRecordResponse>(
                                                "result: RESULT_NO_OBJECT column: COLUMN_NAME"));
  std::set<SoundDatabaseColumn> columns{rdz::SoundDatabase::COLUMN_UUID};
  SoundDatabaseRecord example;
  EXPECT_FALSE(library->GetExampleRecord(RowIdSet(1, 2), columns, example));
  // A refused GetExampleRecord empties the caller's columns and ignores the column in the answer.
  EXPECT_TRUE(columns.empty());

  server.library.Script("GetStorageSize", Parse<rdz::GetStorageSizeResponse>(
                                              "result: RESULT_NO_OBJECT total_size_bytes: 9"));
  std::uint64_t size = 5;
  EXPECT_FALSE(library->GetStorageSize(RowIdSet(1, 2), size));
  // A refused GetStorageSize sets the size to 0 and ignores the 9 in the answer.
  EXPECT_EQ(size, 0u);

  std::vector<std::pair<std::string, std::string>> instruments{{"kept", ""}};
  std::int32_t presets = -1;
  server.library.Script("GetInstruments",
                        Parse<rdz::GetInstrumentsResponse>(
                            R"(result: RESULT_NO_OBJECT main_category: "x" num_presets: 3)"));
  // A refused GetInstruments leaves both the list and the preset count as they were.
  library->GetInstruments(rdz::SoundDatabase::DATA_TYPE_SAMPLE, instruments, presets);
  EXPECT_EQ(instruments.size(), 1u);
  EXPECT_EQ(presets, -1);
}

TEST_F(LibraryOperations, CountsThatIgnoreTheResultAndShortCategoryLists) {
  server.library.Script("RemapMultiSampleReferences",
                        Parse<rdz::RemapMultiSampleReferencesResponse>(
                            R"(result: RESULT_GENERIC_FAILURE result_log: "half" )"
                            "num_multi_sample_references_changed: 3"));
  std::string log;
  // The count and log are used even though the result is a failure.
  EXPECT_EQ(library->RemapMultiSampleReferences({{kSample, "S"}}, {"T"}, log), 3);
  EXPECT_EQ(log, "half");

  server.library.Script("GetTotalWaveMotionDataSize",
                        Parse<rdz::GetTotalWaveMotionDataSizeResponse>(
                            "result: RESULT_GENERIC_FAILURE size_bytes: 5000000000"));
  // 5000000000 needs more than 32 bits and comes back whole.
  EXPECT_EQ(library->GetTotalWaveMotionDataSize(), 5000000000u);

  server.library.Script("GetInstruments", Parse<rdz::GetInstrumentsResponse>(
                                              R"(main_category: "Keys" main_category: "Pads" )"
                                              R"(sub_category: "EP" num_presets: 12)"));
  std::vector<std::pair<std::string, std::string>> instruments;
  std::int32_t presets = 0;
  library->GetInstruments(rdz::SoundDatabase::DATA_TYPE_SAMPLE, instruments, presets);
  // Main categories are paired with sub-categories by position, and "Pads", which has none, gets
  // an empty string.
  EXPECT_EQ(instruments,
            (std::vector<std::pair<std::string, std::string>>{{"Keys", "EP"}, {"Pads", ""}}));
  EXPECT_EQ(presets, 12);
}

TEST_F(LibraryOperations, PreloadRequestsOnlyAChange) {
  // kSample is not cached, and kCached already has preload set, so neither of these calls sends a
  // request.
  EXPECT_TRUE(library->SetSampleCollectionPreload(kSample, false));
  EXPECT_TRUE(library->SetSampleCollectionPreload(kCached, true));
  EXPECT_TRUE(Sent("SetSampleCollectionPreload").empty());
  EXPECT_TRUE(library->SetSampleCollectionPreload(kCached, false));
  EXPECT_EQ(Sent("SetSampleCollectionPreload").size(), 1u);
  // The cache waits for the instrument's notification.
  EXPECT_TRUE(library->GetSampleCollections().at(kCached).preload);
}

}  // namespace
}  // namespace Rivaze::testing
