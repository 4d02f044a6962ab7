/*
 * Turns the instrument's published notifications into listener calls for the sound library, and
 * keeps the sample-collection cache in step with them. OnServerMessage picks the message kind.
 * Sound notifications are decoded by RangesOf from flat start/end lists into row-id sets.
 * Collection notifications are decoded by NamedCollections into id-to-name maps. Cache edits
 * happen under sampleCollectionsMutex_, and listeners are called only after that lock is released,
 * so a listener can reach the cache without blocking on the same non-recursive mutex.
 */
#include "API/Message/ServerMessages.pb.h"
#include "client/RemoteSoundLibrary.h"
#include "model/SoundTypeNames.h"
#include "model/UuidConversions.h"

namespace Rivaze {

namespace {

// Reads the field as start/end pairs. For {3, 5, 9, 12} it calls InsertRange(3, 5) and then
// InsertRange(9, 12). For {3, 5, 9} the unpaired 9 is ignored, and an empty field gives an empty
// set.
template <typename Field>
RowIdSet RangesOf(const Field& field) {
  RowIdSet set;
  for (int i = 0; i + 1 < field.size(); i += 2) set.InsertRange(field.Get(i), field.Get(i + 1));
  return set;
}

// Pairs each id text with its name; false when the lists differ in length.
// A text that is not a UUID is skipped, so one bad entry costs only itself.
template <typename Notification>
bool NamedCollections(const Notification& notification, std::map<Poco::UUID, std::string>& out) {
  if (notification.uuid_size() != notification.name_size()) return false;
  for (int i = 0; i < notification.uuid_size(); ++i) {
    Poco::UUID uuid;
    if (!uuid.tryParse(notification.uuid(i))) continue;
    // emplace keeps the first name when the same id appears twice in one message.
    out.emplace(uuid, notification.name(i));
  }
  return true;
}

}  // namespace

void RemoteSoundLibrary::OnServerMessage(const RiraDarazireZirarir::ServerPublishMessage& message) {
  using Message = RiraDarazireZirarir::ServerPublishMessage;
  // Each handled case decodes its payload first and notifies listeners last; a case that breaks
  // early notifies no one.
  switch (message.server_message_type_case()) {
    case Message::kSoundLibrarySoundAdded: {
      const RowIdSet rows = RangesOf(message.sound_library_sound_added().id_range());
      ForEachListener([&](Listener* l) { l->OnSoundsAdded(this, rows); });
      break;
    }
    case Message::kSoundLibrarySoundRemoved: {
      const RowIdSet rows = RangesOf(message.sound_library_sound_removed().id_range());
      ForEachListener([&](Listener* l) { l->OnSoundsRemoved(this, rows); });
      break;
    }
    case Message::kSoundLibrarySoundChanged: {
      const RowIdSet rows = RangesOf(message.sound_library_sound_changed().id_range());
      ForEachListener([&](Listener* l) { l->OnSoundsChanged(this, rows); });
      break;
    }
    case Message::kSoundLibrarySampleCollectionAdded: {
      std::map<Poco::UUID, std::string> added;
      if (!NamedCollections(message.sound_library_sample_collection_added(), added)) break;
      {
        std::lock_guard<std::mutex> lock(sampleCollectionsMutex_);
        for (const auto& [uuid, name] : added) {
          // An already-cached collection keeps its info, including its preload flag, yet it is
          // still passed to listeners below with the rest of the map.
          if (sampleCollections_.count(uuid) != 0) continue;
          // Past the limit the listeners still hear of them; only the cache
          // stops growing.
          if (sampleCollections_.size() >= kMaxSampleCollections) break;
          std::string bytes;
          UuidToBytes(uuid, bytes);
          SampleCollectionInfo info;
          info.name = name;
          // The kind label comes from the byte at index 4 of the id's byte form.
          info.kind_label = BankTypeName(static_cast<std::uint8_t>(bytes[4]));
          sampleCollections_.emplace(uuid, std::move(info));
        }
      }
      ForEachListener([&](Listener* l) { l->OnSampleCollectionsAdded(this, added); });
      break;
    }
    case Message::kSoundLibrarySampleCollectionRemoved: {
      std::map<Poco::UUID, std::string> removed;
      if (!NamedCollections(message.sound_library_sample_collection_removed(), removed)) break;
      {
        std::lock_guard<std::mutex> lock(sampleCollectionsMutex_);
        // Ids that are not cached erase nothing, but listeners still hear of every id that parsed.
        for (const auto& entry : removed) sampleCollections_.erase(entry.first);
      }
      ForEachListener([&](Listener* l) { l->OnSampleCollectionsRemoved(this, removed); });
      break;
    }
    case Message::kSoundLibrarySampleCollectionPreloadChanged: {
      const auto& changed = message.sound_library_sample_collection_preload_changed();
      Poco::UUID uuid;
      if (!UuidFromBytes(changed.uuid(), uuid)) break;
      {
        std::lock_guard<std::mutex> lock(sampleCollectionsMutex_);
        const auto it = sampleCollections_.find(uuid);
        // This break leaves the whole switch, and the lock is released on the way out. An uncached
        // collection or an unchanged flag therefore raises no notification, so listeners hear only
        // of real changes to a cached entry.
        if (it == sampleCollections_.end() || it->second.preload == changed.preload()) break;
        it->second.preload = changed.preload();
      }
      ForEachListener(
          [&](Listener* l) { l->OnSampleCollectionPreloadChanged(this, uuid, changed.preload()); });
      break;
    }
    default:
      // View updates go to the views; anything else is not the library's.
      break;
  }
}

}  // namespace Rivaze
