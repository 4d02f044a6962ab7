/*
 * Converts between a bundle of sound-list items and program transfer buffers, one program image
 * per buffer. BundleToBuffers filters items by slot id, writes each one with
 * WriteProgramImageToBuffer and collects failures. BuffersToBundle reads each buffer back with
 * ReadProgramImageFromBuffer. Both go on past a failed entry and tag its error with the entry's
 * index.
 */
#include "products/TransferBuffers.h"

#include <algorithm>

#include "products/ProductCodes.h"
#include "products/ProgramImage.h"

namespace Rivaze::Velorin {

namespace rdz = RiraDarazireZirarir;

namespace {

bool IsChosen(const rdz::SoundListBundle_Item& item, const std::vector<SlotUuid>* only) {
  if (only == nullptr) return true;
  // The stored id, cut or padded with zero bytes to 16.
  SlotUuid id{};
  const std::string& stored = item.info().uuid();
  // An id shorter than 16 bytes is padded with zeros and a longer one is cut, so a stored id of
  // any length can be compared with the listed ids.
  std::copy_n(stored.begin(), std::min(stored.size(), id.size()), id.begin());
  // Each item is tested once, so an id listed twice still yields one buffer.
  return std::find(only->begin(), only->end(), id) != only->end();
}

}  // namespace

std::vector<ProductError> BundleToBuffers(const rdz::SoundListBundle& bundle,
                                          std::vector<std::string>& buffers,
                                          const std::vector<SlotUuid>* only) {
  std::vector<ProductError> failures;
  for (int i = 0; i < bundle.item_size(); ++i) {
    const rdz::SoundListBundle_Item& item = bundle.item(i);
    if (!IsChosen(item, only)) continue;
    const rdz::Performance& performance =
        item.has_performance() ? item.performance() : rdz::Performance::default_instance();
    // Each item is written into its own buffer, so a failed write leaves nothing partial in
    // `buffers`.
    std::string buffer;
    ProductError failure;
    if (!WriteProgramImageToBuffer(buffer, kProgramPayloadType, performance, item.info(),
                                   &failure)) {
      // The index is the item's position in the bundle, not its position among the buffers
      // produced, since skipped items shift the latter.
      failure.item = static_cast<std::size_t>(i);
      failures.push_back(std::move(failure));
      continue;
    }
    buffers.push_back(std::move(buffer));
  }
  return failures;
}

std::vector<ProductError> BuffersToBundle(const std::vector<std::string>& buffers,
                                          rdz::SoundListBundle& bundle) {
  std::vector<ProductError> failures;
  for (std::size_t i = 0; i < buffers.size(); ++i) {
    // The item is built on its own and added only after a successful read; a failed buffer
    // therefore adds no item to `bundle`.
    rdz::SoundListBundle_Item item;
    ProductError failure;
    if (!ReadProgramImageFromBuffer(buffers[i], kProgramPayloadType, *item.mutable_performance(),
                                    *item.mutable_info(), &failure)) {
      failure.item = i;
      failures.push_back(std::move(failure));
      continue;
    }
    *bundle.add_item() = std::move(item);
  }
  return failures;
}

}  // namespace Rivaze::Velorin
