/*
 * Builds and keeps the instrument's program database: one stored program image and its ObjectInfo
 * for each slot, plus a map from row id to slot. The constructor derives every slot from the
 * built-in INIT image, changing only its name, uuid, category, author and rating. Export and
 * Import exchange whole images by row id. Row ids are computed from the slot number alone, so the
 * map never changes after construction. One mutex guards the buffers, the infos and the map, while
 * image reading and writing happen outside it.
 */
#include "ProgramStore.h"

#include <array>
#include <stdexcept>

#include "Bank/Performance.pb.h"
#include "products/InitialPrograms.h"
#include "products/ProductCodes.h"
#include "products/ProgramImage.h"
#include "products/SlotUuid.h"

namespace Emulator {

namespace rdz = RiraDarazireZirarir;
namespace velorin = Rivaze::Velorin;

namespace {

constexpr std::array kAdjectives = {
    "Bright", "Dark",   "Warm", "Cold", "Soft",  "Hard",     "Glass", "Velvet", "Iron",  "Silver",
    "Golden", "Hollow", "Deep", "Airy", "Dusty", "Electric", "Lunar", "Solar",  "Misty", "Rusty"};
constexpr std::array kNouns = {"Piano", "Bell",  "Pad",     "Lead",  "Bass",  "Organ", "Harp",
                               "Brass", "Flute", "Choir",   "Pluck", "Drone", "Keys",  "Tine",
                               "Reed",  "Sweep", "Mallet",  "Comet", "Wave",  "Horn",  "Clav",
                               "Sitar", "Gong",  "Strings", "Voice"};
// With 20 adjectives and 25 nouns, every one of the slots gets its own adjective-noun name.
static_assert(kAdjectives.size() * kNouns.size() == velorin::kProgramSlotCount);

// The instrument's own program categories, as its panel offers them.
constexpr std::array kCategories = {"Bass",      "Lead",   "Bell/Decay", "Pad/Strings", "FastSynth",
                                    "SlowSynth", "Motion", "Keyboard",   "Arp/Seq",     "SFX/Perc"};
constexpr std::array kAuthors = {"Aiko Tanabe", "Bruno Keller", "Carla Mendes", "Dmitri Volkov",
                                 "Elsa Lind",   "Farid Haddad", "Grete Olsen"};

// Row ids of the database are not slot numbers and do not follow slot
// order, so a client that confuses the two is caught.
std::int64_t MakeRowId(int slot) {
  // Examples: slot 0 gives 10001, slot 1 gives 10000 + 263*4 + 1 = 11053, and slot 2 gives 10000 +
  // 26*4 + 1 = 10105. Since 263 shares no factor with 500, no two slots get the same row id.
  return 10000 + static_cast<std::int64_t>((slot * 263) % velorin::kProgramSlotCount) * 4 + 1;
}

}  // namespace

// The INIT image is read once. Each slot then starts from a copy of its Performance and
// ObjectInfo, and a failure in either step throws from the constructor.
ProgramStore::ProgramStore() {
  rdz::Performance init_performance;
  rdz::ObjectInfo init_info;
  const std::string init(velorin::InitProgramImage());
  if (!velorin::ReadProgramImageFromBuffer(init, velorin::kProgramPayloadType, init_performance,
                                           init_info)) {
    throw std::runtime_error("the built-in INIT program does not read");
  }
  buffers_.resize(velorin::kProgramSlotCount);
  infos_.resize(velorin::kProgramSlotCount);
  for (int slot = 0; slot < velorin::kProgramSlotCount; ++slot) {
    // The adjective changes every 25 slots and the noun cycles within them. For example, slot 27
    // gives kAdjectives[1] and kNouns[2], which is "Dark Pad".
    const std::string name =
        std::string(kAdjectives[static_cast<std::size_t>(slot) / kNouns.size()]) + " " +
        kNouns[static_cast<std::size_t>(slot) % kNouns.size()];
    rdz::Performance performance = init_performance;
    performance.set_name(name);
    rdz::ObjectInfo info = init_info;
    info.set_uuid(velorin::SlotUuidBytes(velorin::MakeSlotUuid(slot)));
    info.set_index_in_collection(static_cast<std::uint32_t>(slot));
    info.set_name(name);
    // The categories from the INIT image are removed so that each slot carries exactly one
    // category.
    info.clear_instrument_main_category();
    info.add_instrument_main_category(
        kCategories[static_cast<std::size_t>(slot) % kCategories.size()]);
    info.set_author(kAuthors[static_cast<std::size_t>(slot) % kAuthors.size()]);
    // Ratings cycle through 0 to 5 across the slots.
    info.set_rating(static_cast<std::uint32_t>(slot % 6));
    info.set_product(std::string(velorin::kProductCode));
    if (!velorin::WriteProgramImageToBuffer(buffers_[slot], velorin::kProgramPayloadType,
                                            performance, info)) {
      throw std::runtime_error("cannot build the program of slot " + std::to_string(slot));
    }
    infos_[slot] = info;
    // This is the only place the row-id map is filled; Import never changes it.
    slot_by_row_[MakeRowId(slot)] = slot;
  }
}

// No lock is taken, because MakeRowId reads no shared state. A uuid that names no slot is skipped,
// so later answers shift forward and no longer line up with their uuids by position.
std::vector<std::int64_t> ProgramStore::RowIdsForUuids(
    const std::vector<std::string>& uuids) const {
  std::vector<std::int64_t> rows;
  rows.reserve(uuids.size());
  for (const std::string& uuid : uuids) {
    const auto slot = velorin::SlotIndexIfSlotUuid(uuid);
    if (slot && *slot >= 0 && *slot < velorin::kProgramSlotCount) rows.push_back(MakeRowId(*slot));
  }
  return rows;
}

// The buffer is copied under the lock, and any re-encoding happens afterward on the copy, so the
// stored image is never altered. An unknown row id gives nullopt.
std::optional<std::string> ProgramStore::Export(std::int64_t row_id, bool exclude_rating) const {
  std::string buffer;
  {
    std::lock_guard lock(mutex_);
    const auto found = slot_by_row_.find(row_id);
    if (found == slot_by_row_.end()) return std::nullopt;
    buffer = buffers_[static_cast<std::size_t>(found->second)];
  }
  if (!exclude_rating) return buffer;
  // Without the rating the image is written anew; a stored image that does
  // not read (it was checked on its way in) goes out as it is.
  rdz::Performance performance;
  rdz::ObjectInfo info;
  if (!velorin::ReadProgramImageFromBuffer(buffer, velorin::kProgramPayloadType, performance,
                                           info)) {
    return buffer;
  }
  info.clear_rating();
  std::string unrated;
  if (!velorin::WriteProgramImageToBuffer(unrated, velorin::kProgramPayloadType, performance,
                                          info)) {
    return buffer;
  }
  return unrated;
}

// Every buffer is checked before anything is stored, so a single bad buffer leaves all slots
// unchanged. If two buffers name the same slot, the later one wins when they are stored.
std::optional<std::vector<StoredProgram>> ProgramStore::Import(
    const std::vector<std::string>& buffers, std::string& error, bool dry_run) {
  std::vector<StoredProgram> stored;
  std::vector<rdz::ObjectInfo> infos;
  for (std::size_t i = 0; i < buffers.size(); ++i) {
    rdz::Performance performance;
    rdz::ObjectInfo info;
    velorin::ProductError why;
    if (!velorin::ReadProgramImageFromBuffer(buffers[i], velorin::kProgramPayloadType, performance,
                                             info, &why)) {
      error = "buffer " + std::to_string(i) + ": " + why.message;
      return std::nullopt;
    }
    const auto slot = velorin::SlotIndexIfSlotUuid(info.uuid());
    if (!slot || *slot < 0 || *slot >= velorin::kProgramSlotCount) {
      error = "buffer " + std::to_string(i) + ": the program names no slot";
      return std::nullopt;
    }
    stored.push_back({MakeRowId(*slot), *slot, info.uuid(), info.name()});
    infos.push_back(std::move(info));
  }
  // A dry run reports what would be stored, with the same row ids and slots, without taking the
  // lock.
  if (dry_run) return stored;
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < buffers.size(); ++i) {
    // The slot was range-checked in the first loop, so the index is within bounds.
    const auto slot = static_cast<std::size_t>(stored[i].slot);
    buffers_[slot] = buffers[i];
    infos_[slot] = std::move(infos[i]);
  }
  return stored;
}

std::vector<std::string> ProgramStore::Buffers() const {
  std::lock_guard lock(mutex_);
  return buffers_;
}

// The slot is not range-checked here; any int gives a number.
std::int64_t ProgramStore::RowIdOfSlot(int slot) const { return MakeRowId(slot); }

std::optional<int> ProgramStore::SlotOfRowId(std::int64_t row_id) const {
  std::lock_guard lock(mutex_);
  const auto found = slot_by_row_.find(row_id);
  if (found == slot_by_row_.end()) return std::nullopt;
  return found->second;
}

rdz::ObjectInfo ProgramStore::InfoOfSlot(int slot) const {
  std::lock_guard lock(mutex_);
  // An out-of-range slot gives an empty ObjectInfo rather than failing.
  if (slot < 0 || slot >= velorin::kProgramSlotCount) return {};
  return infos_[static_cast<std::size_t>(slot)];
}

}  // namespace Emulator
