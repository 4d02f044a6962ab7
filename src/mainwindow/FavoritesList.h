#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Database/SoundList.pb.h"

namespace Rivaze::Rerur {

// The instrument's 64 favorites: four banks of 16, each favorite the slot id
// of a program. The list always holds exactly 64 items; every way in refuses
// a list of another size, so no favorite number is ever out of range.
class FavoritesList {
 public:
  using List = RiraDarazireZirarir::SoundList;

  static constexpr int kCount = 64;
  static constexpr int kBankSize = 16;
  static constexpr int kBankCount = 4;

  FavoritesList() { Reset(); }

  // Programs 1 to 64 in order.
  void Reset();

  // Takes a copy of `list` when it holds exactly 64 items; otherwise keeps
  // what it had and says why in `error`.
  bool Set(const List& list, std::string* error = nullptr);
  const List& Get() const { return list_; }

  // A ".vlrfavs" container; a failed or refused read changes nothing.
  bool Load(const std::string& path, std::string* error = nullptr);
  bool Save(const std::string& path) const;

  // The program a favorite points at (bytes 12-15 of its slot id; a stored
  // id that is not 16 bytes long counts as program 0). 0 outside 0..63.
  int GetProgram(int favorite) const;
  int GetProgram(int bank, int button) const { return GetProgram(kBankSize * bank + button); }
  // Out-of-range favorites are ignored.
  void SetProgram(int favorite, int program);

  // Puts `programs` on consecutive buttons of `bank` from `button` on,
  // stopping after the bank's last button. Returns how many were placed.
  int Assign(int bank, int button, const std::vector<std::int64_t>& programs);

  // After the programs at `previous` (ascending) were moved as one block
  // whose first program now stands at `firstProgram`, re-points every
  // favorite at the new position of its program.
  void FollowMove(const std::vector<int>& previous, int firstProgram);

  // The refusal text for a list of `count` items.
  static std::string WrongCountMessage(int count);

 private:
  List list_;
};

}  // namespace Rivaze::Rerur
