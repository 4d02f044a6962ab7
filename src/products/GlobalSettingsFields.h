#pragma once

#include <span>
#include <string_view>

#include "Products/Velorin/MainLib/VelorinStorage.pb.h"

// The 31 global settings the librarian lets the user edit, addressed by field
// id 0..30. Each id names one value inside a VelorinGlobalSettings message and
// says how the stored value becomes the integer the editor shows, and back.
// No GUI code: the editor builds its rows from this table.
namespace Rivaze::Rerur {

using GlobalSettings = RiraDarazireZirarir::Velorin::VelorinGlobalSettings;

enum class GlobalFieldKind {
  Number = 0,   // slider showing the editor value
  Channel = 1,  // slider showing the editor value plus one
  Tenths = 2,   // slider showing the editor value divided by ten
  Choice = 3,   // choice box; the item index is the editor value
  Switch = 4,   // "On"/"Off" toggle; editor value 1 or 0
};

struct GlobalField {
  int id;
  std::string_view category;
  std::string_view label;
  GlobalFieldKind kind;
  int minimum;
  int maximum;
  std::string_view unit;               // empty when the field has none
  std::span<const char* const> items;  // the choice list of a Choice field
};

inline constexpr int kGlobalFieldCount = 31;

// The field with `id`, or null outside 0..30.
const GlobalField* FindGlobalField(int id);

// Every field in id order (which is also the editor's order).
std::span<const GlobalField> GlobalFields();

// The editor value of field `id`; absent messages read as their defaults and
// nothing is created. An unknown id gives 0.
int GetGlobalSettingValue(const GlobalSettings& settings, int id);

// Stores an editor value into field `id`, creating the messages on the way.
// Only the parameter's `value` is written. An unknown id changes nothing.
void SetGlobalSettingValue(GlobalSettings& settings, int id, int value);

// Lays the 31 editable values of `from` over `to`: a field is written only
// where the two editor values differ; every other field of `to` keeps its
// stored value.
void CopyGlobalSettingValues(const GlobalSettings& from, GlobalSettings& to);

// Writes the defaults of the 31 fields and removes the retired USB gadget
// mode; no other field is touched.
void SetDefaultGlobalSettings(GlobalSettings& settings);

// Moves the sequencer values of preferences written before they had fields
// of their own (101..105) out of the fields 23..27 they used to borrow.
// Settings that already have them are left alone, so running it twice is
// harmless.
void MigrateGlobalSettings(GlobalSettings& settings);

// The preferences' USB gadget mode (field 24) is retired in the schema but
// still read and written: the instrument keeps its USB network mode there and
// old settings borrowed the field for a sequencer value. These keep the
// deprecation notice in one place.
bool HasUsbGadgetMode(const RiraDarazireZirarir::SystemPreferences& preferences);
int UsbGadgetMode(const RiraDarazireZirarir::SystemPreferences& preferences);
void SetUsbGadgetMode(RiraDarazireZirarir::SystemPreferences& preferences, int value);
void ClearUsbGadgetMode(RiraDarazireZirarir::SystemPreferences& preferences);

}  // namespace Rivaze::Rerur
