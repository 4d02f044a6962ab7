/*
 * Keeps the 64 favorites as a list of slot ids and converts between favorite numbers and program
 * indexes; setting, loading and moving all pass through the count check or SetProgram, so the list
 * never changes size.
 */
#include "mainwindow/FavoritesList.h"

#include <algorithm>

#include "products/SlotUuid.h"
#include "storage/DataFileContainer.h"

namespace Rivaze::Rerur {

namespace {
constexpr const char* kFileType = ".vlrfavs";
constexpr int kFileVersion = 0;
}  // namespace

std::string FavoritesList::WrongCountMessage(int count) {
  return "The favorites list holds " + std::to_string(count) + " items instead of " +
         std::to_string(kCount) + ".";
}

void FavoritesList::Reset() {
  list_.Clear();
  for (int i = 0; i < kCount; ++i)
    list_.add_item()->set_uuid(Velorin::SlotUuidBytes(Velorin::MakeSlotUuid(i)));
}

bool FavoritesList::Set(const List& list, std::string* error) {
  if (list.item_size() != kCount) {
    if (error != nullptr) *error = WrongCountMessage(list.item_size());
    return false;
  }
  list_.CopyFrom(list);
  return true;
}

bool FavoritesList::Load(const std::string& path, std::string* error) {
  List read;
  // Reads into a local list, so a failed read or a refused count leaves the current favorites
  // untouched.
  if (!ReadContainerFile(path, read, kFileType, kFileVersion, nullptr)) {
    if (error != nullptr) *error = "The file could not be read as a favorites file.";
    return false;
  }
  return Set(read, error);
}

bool FavoritesList::Save(const std::string& path) const {
  return WriteContainerFile(path, list_, kFileType, kFileVersion, nullptr, true);
}

int FavoritesList::GetProgram(int favorite) const {
  if (favorite < 0 || favorite >= list_.item_size()) return 0;
  return Velorin::SlotIndexOf(Velorin::SlotUuidFromBytes(list_.item(favorite).uuid()));
}

void FavoritesList::SetProgram(int favorite, int program) {
  if (favorite < 0 || favorite >= list_.item_size()) return;
  list_.mutable_item(favorite)->set_uuid(Velorin::SlotUuidBytes(Velorin::MakeSlotUuid(program)));
}

int FavoritesList::Assign(int bank, int button, const std::vector<std::int64_t>& programs) {
  // Example: button 14 with five programs places two, on buttons 14 and 15, and returns 2; a
  // negative button or a bank outside 0..3 places none.
  if (bank < 0 || bank >= kBankCount || button < 0) return 0;
  int placed = 0;
  for (auto program : programs) {
    if (button + placed >= kBankSize) break;
    SetProgram(kBankSize * bank + button + placed, static_cast<int>(program));
    ++placed;
  }
  return placed;
}

void FavoritesList::FollowMove(const std::vector<int>& previous, int firstProgram) {
  if (previous.empty()) return;
  const int n = static_cast<int>(previous.size());
  const int lower = std::min(previous.front(), firstProgram);
  // Only favorites between the lowest and highest position touched can change: below both nothing
  // shifted, and above both the block's removal and reinsertion cancel out.
  const int upper = std::max(previous.back(), firstProgram + n - 1);
  for (int f = 0; f < list_.item_size(); ++f) {
    const int g = GetProgram(f);
    if (g < lower || g > upper) continue;
    const auto found = std::lower_bound(previous.begin(), previous.end(), g);
    int moved;
    if (found != previous.end() && *found == g) {
      moved = firstProgram + static_cast<int>(found - previous.begin());
    } else {
      // The others close up around the gap, then make room for the block.
      const int remaining = g - static_cast<int>(found - previous.begin());
      // Example: previous {2, 3} moved to 5: 2 becomes 5 and 3 becomes 6; 4 has two moved programs
      // below it, giving 2, which is under 5, so it becomes 2; 6 likewise becomes 4.
      moved = remaining < firstProgram ? remaining : remaining + n;
    }
    SetProgram(f, moved);
  }
}

}  // namespace Rivaze::Rerur
