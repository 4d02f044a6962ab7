/*
 * Converts between slot indices, slot UUIDs and the byte form stored in bundle items, and moves
 * programs through the sound library one program per batch. Receive maps slot ids to row ids,
 * exports each row to a buffer and decodes the buffers into a bundle. It hands that bundle to the
 * caller only after every item has been checked against its slot. Send encodes a bundle,
 * optionally filtered by slot, and imports the buffers. ReplaceMatching and StampSlotIdentities
 * change bundles in memory only.
 */
#include "mainwindow/ProgramTransfer.h"

#include "model/UuidConversions.h"
#include "products/SlotUuid.h"
#include "products/TransferBuffers.h"

namespace Rivaze::Rerur::ProgramTransfer {

namespace {

// Slot index to slot UUID to bytes: the same byte form that item info stores as its uuid, so the
// two can be compared directly.
std::string SlotBytes(int index) { return Velorin::SlotUuidBytes(Velorin::MakeSlotUuid(index)); }

std::string BytesOf(const Poco::UUID& uuid) {
  std::string bytes;
  UuidToBytes(uuid, bytes);
  return bytes;
}

}  // namespace

std::vector<Poco::UUID> AllSlotUuids() {
  std::vector<Poco::UUID> uuids(Velorin::kProgramSlotCount);
  for (int i = 0; i < Velorin::kProgramSlotCount; ++i)
    UuidFromBytes(SlotBytes(i), uuids[static_cast<std::size_t>(i)]);
  return uuids;
}

bool Receive(SoundLibraryBase& library, const std::vector<Poco::UUID>& slots, Bundle& received) {
  // Cleared first so that every early return below leaves the output empty.
  received.Clear();
  std::vector<std::int64_t> rowIds;
  // A slot the library cannot map yields fewer row ids than slots, and the whole receive fails.
  if (!library.GetRowIdsForUuids(slots, rowIds) || rowIds.size() != slots.size()) return false;
  std::vector<std::string> buffers;
  // Batch size 1 sends one export request per program. An empty slot list skips the export; both
  // sizes are then zero and the receive succeeds with nothing.
  if (!rowIds.empty() && !library.ExportToBuffersInBatches(rowIds, false, 1, buffers)) return false;
  if (buffers.size() != slots.size()) return false;
  Bundle bundle;
  // An instrument that answers with another slot's program would put it in
  // the wrong place; refuse the whole result instead.
  if (!Velorin::BuffersToBundle(buffers, bundle).empty() || !HoldsExactly(bundle, slots))
    return false;
  // The caller's bundle is replaced only after every check has passed.
  received.Swap(&bundle);
  return true;
}

bool ReceiveAll(SoundLibraryBase& library, Bundle& received) {
  return Receive(library, AllSlotUuids(), received) &&
         received.item_size() == Velorin::kProgramSlotCount;
}

bool Send(SoundLibraryBase& library, const Bundle& bundle, const std::vector<Poco::UUID>* slots,
          int& sent) {
  // `sent` stays 0 on every failure path, including a failed import.
  sent = 0;
  std::vector<Velorin::SlotUuid> only;
  if (slots != nullptr)
    for (const auto& uuid : *slots) only.push_back(Velorin::SlotUuidFromBytes(BytesOf(uuid)));
  std::vector<std::string> buffers;
  // Any non-empty result from BundleToBuffers counts as failure. Passing null instead of `only`
  // encodes every item.
  if (!Velorin::BundleToBuffers(bundle, buffers, slots != nullptr ? &only : nullptr).empty())
    return false;
  // When nothing matches the filter, the call succeeds with sent = 0 and makes no import request.
  if (buffers.empty()) return true;
  SoundLibraryBase::ImportOptions options;
  SoundLibraryBase::ImportResult result;
  if (!library.ImportFromBuffersInBatches(buffers, options, 1, result)) return false;
  sent = static_cast<int>(buffers.size());
  return true;
}

bool HoldsExactly(const Bundle& bundle, const std::vector<Poco::UUID>& slots) {
  // The count must match first; then each position is compared, so the same slots in a different
  // order fail.
  if (bundle.item_size() != static_cast<int>(slots.size())) return false;
  for (int i = 0; i < bundle.item_size(); ++i)
    if (bundle.item(i).info().uuid() != BytesOf(slots[static_cast<std::size_t>(i)])) return false;
  return true;
}

int ReplaceMatching(Bundle& library, const Bundle& received) {
  int replaced = 0;
  // Each received item replaces only the first library item with the same uuid. Received items
  // without a match are ignored, and a library item is counted once per received item that hits
  // it.
  for (const auto& item : received.item()) {
    for (auto& mine : *library.mutable_item()) {
      if (mine.info().uuid() == item.info().uuid()) {
        mine.CopyFrom(item);
        ++replaced;
        break;
      }
    }
  }
  return replaced;
}

void StampSlotIdentities(Bundle& bundle) {
  for (int i = 0; i < bundle.item_size(); ++i) {
    auto* info = bundle.mutable_item(i)->mutable_info();
    // Whatever the file held is overwritten: item 3 gets index 3 and slot 3's uuid.
    info->set_index_in_collection(static_cast<std::uint32_t>(i));
    info->set_uuid(SlotBytes(i));
  }
}

}  // namespace Rivaze::Rerur::ProgramTransfer
