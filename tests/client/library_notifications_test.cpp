/*
 * Checks that the client's sound library turns server publish messages into listener callbacks and
 * updates to its collection cache. The fixture scripts the connect-time collection list, connects
 * an STGClient to a FakeServer, registers a HeardCollections recorder and waits for the
 * notification stream. Each test publishes messages and then calls Settle, which publishes a
 * marker notification and waits for it to arrive, so the recorded vectors can be read afterwards.
 * The callbacks may run on a thread other than the test's, so every write and every read of the
 * recorder holds its mutex.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "ClientTestSupport.h"
#include "FakeServer.h"
#include "client/ConnectResult.h"
#include "client/RemoteSoundLibrary.h"
#include "client/STGClient.h"
#include "model/UuidConversions.h"

namespace Rivaze::testing {
namespace {

// kCachedCollection is in the server's connect-time reply; kNew is not, so it only enters the
// cache through a notification.
const Poco::UUID kCachedCollection("10112233-4455-6677-8899-aabbccddeeff");
const Poco::UUID kNew("20112233-0155-4177-8899-aabbccddeeff");

// Keeps every callback in arrival order so tests can compare exact sequences; all four vectors
// share the one mutex.
struct HeardCollections : SoundLibraryBase::Listener {
  void OnSampleCollectionsAdded(SoundLibraryBase*,
                                const std::map<Poco::UUID, std::string>& c) override {
    std::lock_guard<std::mutex> lock(mutex);
    added.push_back(c);
  }
  void OnSampleCollectionsRemoved(SoundLibraryBase*,
                                  const std::map<Poco::UUID, std::string>& c) override {
    std::lock_guard<std::mutex> lock(mutex);
    removed.push_back(c);
  }
  void OnSampleCollectionPreloadChanged(SoundLibraryBase*, const Poco::UUID& uuid,
                                        bool preload) override {
    std::lock_guard<std::mutex> lock(mutex);
    preloads.emplace_back(uuid, preload);
  }
  void OnSoundsAdded(SoundLibraryBase*, const RowIdSet& rows) override { Rows(rows, 'a'); }
  void OnSoundsRemoved(SoundLibraryBase*, const RowIdSet& rows) override { Rows(rows, 'r'); }
  void OnSoundsChanged(SoundLibraryBase*, const RowIdSet& rows) override { Rows(rows, 'c'); }
  // All three sound callbacks share one vector, and the kind tag tells them apart: 'a' added, 'r'
  // removed, 'c' changed.
  void Rows(const RowIdSet& rows, char kind) {
    std::lock_guard<std::mutex> lock(mutex);
    sounds.emplace_back(kind, rows);
  }

  std::mutex mutex;
  std::vector<std::map<Poco::UUID, std::string>> added, removed;
  std::vector<std::pair<Poco::UUID, bool>> preloads;
  std::vector<std::pair<char, RowIdSet>> sounds;
};

class LibraryNotifications : public ::testing::Test {
 protected:
  void SetUp() override {
    // This scripted answer gives the library one cached collection, named "Cached" with 77 bytes
    // of storage, which later checks compare against.
    rdz::GetAllSampleCollectionInfoResponse collections;
    auto* cached = collections.add_collection_info();
    std::string bytes;
    UuidToBytes(kCachedCollection, bytes);
    cached->set_uuid(bytes);
    cached->set_name("Cached");
    cached->set_storage_size_bytes(77);
    server.library.Script("GetAllSampleCollectionInfo", collections);
    UseQuickLiveness(client);
    client.liveness.server_silence_limit_ms = 60000;
    ASSERT_EQ(client.Connect("a", "1", "127.0.0.1", server.Port(), ""), ConnectResult::kConnected);
    library = client.GetSoundLibrary();
    ASSERT_NE(library, nullptr);
    // The listener is registered before any test publishes, so no notification is missed.
    library->AddListener(&heard);
    ASSERT_TRUE(AwaitNotificationStream(client, server));
  }
  void TearDown() override {
    // Also after a set-up that failed before the library was there.
    if (library) library->RemoveListener(&heard);
    library.reset();
    client.Disconnect();
  }

  // field picks the message kind: 300 is added, 301 removed and any other value changed. The pair
  // goes into id_range as written, so Sounds(300, 5, 7) is heard as an added RowIdSet(5, 7).
  static rdz::ServerPublishMessage Sounds(int field, std::int64_t first, std::int64_t end) {
    rdz::ServerPublishMessage message;
    message.set_object_id(RemoteSoundLibrary::kLibraryObjectId);
    auto* ranges = field == 300 ? message.mutable_sound_library_sound_added()->mutable_id_range()
                   : field == 301
                       ? message.mutable_sound_library_sound_removed()->mutable_id_range()
                       : message.mutable_sound_library_sound_changed()->mutable_id_range();
    ranges->Add(first);
    ranges->Add(end);
    return message;
  }
  // A marker notification that every earlier one has been handled.
  void Settle() {
    // Each call uses a new range (1000 to 1001, then 1001 to 1002, and so on), so an older marker
    // is never taken for this one; test ranges stay below 1000.
    const std::int64_t marker = 1000 + markers_++;
    server.Publish(Sounds(302, marker, marker + 1));
    ASSERT_TRUE(Eventually([&] {
      std::lock_guard<std::mutex> lock(heard.mutex);
      // The marker must be the last recorded sound entry, which holds only once every earlier
      // notification has been recorded.
      return !heard.sounds.empty() && heard.sounds.back().second == RowIdSet(marker, marker + 1);
    }));
    std::lock_guard<std::mutex> lock(heard.mutex);
    // Drops the marker so tests see only the entries they published.
    heard.sounds.pop_back();
  }
  // names and uuids are added as separate lists with no length check, so a test can publish
  // unequal lists.
  void Collections(bool add, std::vector<std::string> names, std::vector<std::string> uuids) {
    rdz::ServerPublishMessage message;
    message.set_object_id(RemoteSoundLibrary::kLibraryObjectId);
    if (add) {
      auto* m = message.mutable_sound_library_sample_collection_added();
      for (const auto& n : names) m->add_name(n);
      for (const auto& u : uuids) m->add_uuid(u);
    } else {
      auto* m = message.mutable_sound_library_sample_collection_removed();
      for (const auto& n : names) m->add_name(n);
      for (const auto& u : uuids) m->add_uuid(u);
    }
    server.Publish(message);
  }
  // The id is taken as raw bytes, so tests can send ids of the wrong length.
  void Preload(const std::string& bytes, bool preload) {
    rdz::ServerPublishMessage message;
    message.set_object_id(RemoteSoundLibrary::kLibraryObjectId);
    auto* m = message.mutable_sound_library_sample_collection_preload_changed();
    m->set_uuid(bytes);
    m->set_preload(preload);
    server.Publish(message);
  }

  FakeServer server;
  STGClient client;
  std::shared_ptr<SoundLibraryBase> library;
  HeardCollections heard;
  int markers_ = 0;
};

TEST_F(LibraryNotifications, SoundChangesReachListenersOnce) {
  server.Publish(Sounds(300, 5, 7));
  server.Publish(Sounds(301, 9, 10));
  // The pair runs from 8 down to 3.
  rdz::ServerPublishMessage reversed = Sounds(302, 8, 3);
  server.Publish(reversed);
  Settle();
  std::lock_guard<std::mutex> lock(heard.mutex);
  ASSERT_EQ(heard.sounds.size(), 3u);
  EXPECT_EQ(heard.sounds[0], std::make_pair('a', RowIdSet(5, 7)));
  EXPECT_EQ(heard.sounds[1], std::make_pair('r', RowIdSet(9, 10)));
  // A reversed pair names no rows.
  EXPECT_EQ(heard.sounds[2], std::make_pair('c', RowIdSet()));
}

TEST_F(LibraryNotifications, CollectionsAddedAndRemovedKeepTheirNames) {
  const std::string newText = kNew.toString();
  // Unequal lists change nothing; a bad text costs only its own entry.
  Collections(true, {"A", "B"}, {newText});
  // "not-a-uuid" is dropped, and kCachedCollection, which is already cached, is still reported
  // under the name "Again".
  Collections(true, {"New", "Bad", "Again"}, {newText, "not-a-uuid", kCachedCollection.toString()});
  Settle();
  {
    std::lock_guard<std::mutex> lock(heard.mutex);
    ASSERT_EQ(heard.added.size(), 1u);
    EXPECT_EQ(heard.added[0],
              (std::map<Poco::UUID, std::string>{{kNew, "New"}, {kCachedCollection, "Again"}}));
  }
  // The cache keeps the connect-time name and size for kCachedCollection rather than taking
  // "Again"; only kNew gets the new name.
  auto cache = library->GetSampleCollections();
  ASSERT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.at(kCachedCollection).name, "Cached");
  EXPECT_EQ(cache.at(kCachedCollection).storage_size_bytes, 77u);
  EXPECT_EQ(cache.at(kNew).name, "New");
  EXPECT_EQ(cache.at(kNew).kind_label, "ZEB");

  // A matching removal is reported with its name and takes kNew out of the cache.
  Collections(false, {"New"}, {newText});
  Settle();
  {
    std::lock_guard<std::mutex> lock(heard.mutex);
    ASSERT_EQ(heard.removed.size(), 1u);
    EXPECT_EQ(heard.removed[0], (std::map<Poco::UUID, std::string>{{kNew, "New"}}));
  }
  EXPECT_EQ(library->GetSampleCollections().count(kNew), 0u);
}

TEST_F(LibraryNotifications, PreloadChangesOnlyKnownCollectionsAndOnlyOnChange) {
  std::string cached;
  UuidToBytes(kCachedCollection, cached);
  std::string unknown;
  UuidToBytes(kNew, unknown);
  Preload(cached, false);              // the same as cached
  Preload(unknown, true);              // not cached
  Preload(cached.substr(0, 9), true);  // too short to be an id
  Preload(cached + "tail", true);      // too long
  // Only this call differs from the cached value for a known id of the right length.
  Preload(cached, true);
  Settle();
  std::lock_guard<std::mutex> lock(heard.mutex);
  // Exactly one callback is recorded, and the cache reflects it.
  EXPECT_EQ(heard.preloads, (std::vector<std::pair<Poco::UUID, bool>>{{kCachedCollection, true}}));
  EXPECT_TRUE(library->GetSampleCollections().at(kCachedCollection).preload);
}

TEST_F(LibraryNotifications, AFloodOfCollectionsIsHeardButKeptOnlyUpToTheLimit) {
  // Far more collections than any instrument has, each one new.
  constexpr int kMessages = 40;
  // Forty messages of 250 entries each give 10000 new collections.
  constexpr int kPerMessage = 250;
  int made = 0;
  for (int m = 0; m < kMessages; ++m) {
    std::vector<std::string> names;
    std::vector<std::string> uuids;
    for (int i = 0; i < kPerMessage; ++i, ++made) {
      char text[40];
      // The ids differ only in their last twelve hex digits, which count from 0 to 9999, so each
      // one is well formed and unique.
      std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012x", made);
      uuids.emplace_back(text);
      names.push_back("Flood " + std::to_string(made));
    }
    Collections(true, names, uuids);
  }
  Settle();
  {
    std::lock_guard<std::mutex> lock(heard.mutex);
    // Every message still produces one added callback after the cache is full.
    EXPECT_EQ(heard.added.size(), static_cast<std::size_t>(kMessages)) << "every one is heard";
  }
  // The cache stops at kMaxSampleCollections, and the connect-time entry is among those kept.
  EXPECT_EQ(library->GetSampleCollections().size(), RemoteSoundLibrary::kMaxSampleCollections);
  EXPECT_EQ(library->GetSampleCollections().count(kCachedCollection), 1u) << "what it had stays";
}

}  // namespace
}  // namespace Rivaze::testing
