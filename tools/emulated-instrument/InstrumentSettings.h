#pragma once

#include <cstdint>
#include <string>

#include "Engine/SystemPreferences.pb.h"
#include "Products/Velorin/MainLib/VelorinStorage.pb.h"

namespace Emulator {

// A single setting of "|System Preferences" that is also its own object.
struct PreferenceSetting {
  const char* name;   // the child object's name
  const char* field;  // its SystemPreferences field; null for the USB gadget mode
  std::int64_t descriptor;
};

// The children of "|System Preferences", in order.
extern const PreferenceSetting kPreferenceSettings[7];
inline constexpr int kPreferenceSettingCount = 7;

// The instrument's global settings: its system preferences and the
// product's storage (with the favorites set list and the selected favorite).
// Storage images follow the firmware: before major version 3 the five
// sequencer settings travel in the fields that later firmware uses for the
// aftertouch curve, the USB gadget mode, the octave shift, the aftertouch
// source and the physics MIDI protocol, and only the single-setting objects
// reach the real ones. Not thread-safe; its owner locks.
class InstrumentSettings {
 public:
  explicit InstrumentSettings(bool old_firmware);

  std::int32_t Preference(int index) const;
  void SetPreference(int index, std::int32_t value);

  std::string PreferencesImage() const;
  // False (nothing changed) when the bytes are no SystemPreferences.
  bool ReadPreferencesImage(const std::string& bytes);
  std::string VelorinImage() const;
  // False (nothing changed) when the bytes are no VelorinStorage; a set list
  // of other than 64 entries leaves the favorites as they were.
  bool ReadVelorinImage(const std::string& bytes);

  const RiraDarazireZirarir::SoundList& SetList() const { return storage_.set_list(); }
  // False (nothing changed) unless the list has 64 entries.
  bool SetSetList(const RiraDarazireZirarir::SoundList& list);
  // Takes any list, as an instrument with damaged storage would hold it.
  void ForceSetList(const RiraDarazireZirarir::SoundList& list) {
    *storage_.mutable_set_list() = list;
  }
  std::int32_t SetListSlot() const { return storage_.set_list_slot().value(); }
  void SetSetListSlot(std::int32_t slot) { storage_.mutable_set_list_slot()->set_value(slot); }

 private:
  const bool old_firmware_;
  RiraDarazireZirarir::SystemPreferences preferences_;
  std::int32_t usb_gadget_mode_ = 0;
  RiraDarazireZirarir::Velorin::VelorinStorage storage_;
};

}  // namespace Emulator
