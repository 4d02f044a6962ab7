/*
 * Holds the instrument's system preferences and storage message and converts them to and from the
 * serialized images a client exports and imports. Preference and SetPreference reach a setting by
 * its index in kPreferenceSettings through protobuf reflection, with the USB gadget mode kept in
 * usb_gadget_mode_ rather than in preferences_. For older firmware the images use the older
 * layout: sequencer settings travel in the fields of kOldSequencerLayout and fields only newer
 * firmware knows are left out.
 */
#include "InstrumentSettings.h"

#include "DescriptorTable.h"
#include "products/SlotUuid.h"

namespace Emulator {

namespace rdz = RiraDarazireZirarir;
namespace velorin = Rivaze::Velorin;

// The entry with no field name is the USB gadget mode, held apart from preferences_; the other six
// name an IntParameter field of SystemPreferences.
const PreferenceSetting kPreferenceSettings[7] = {
    {"USB Gadget Mode", nullptr, kUsbGadgetModeDescriptor},
    {"Trigger Quantize", "step_jump_quantize", kTriggerQuantizeDescriptor},
    {"Record Quantize", "record_quantize", kRecordQuantizeDescriptor},
    {"Enable Metronome", "metronome_enable", kSwitchDescriptor},
    {"Metronome Volume", "metronome_volume", kMetronomeVolumeDescriptor},
    {"High Click", "metronome_high_click", kSwitchDescriptor},
    {"Aftertouch Curve", "aftertouch_curve", kAftertouchCurveDescriptor},
};

namespace {

// Where older firmware keeps the sequencer settings: new field, old field.
constexpr std::pair<const char*, const char*> kOldSequencerLayout[] = {
    {"step_jump_quantize", "aftertouch_curve"},
    {"record_quantize", "usb_gadget_mode"},
    {"metronome_enable", "octave_shift"},
    {"metronome_volume", "aftertouch_source"},
    {"metronome_high_click", "pirel_physics_midi_protocol"},
};
// Cleared from an old-firmware export; on import only metronome_subdivision and
// key_trigger_velocity are cleared, since the other five are filled from the old fields.
constexpr const char* kFieldsOnlyNewFirmwareKnows[] = {
    "step_jump_quantize",   "record_quantize",       "metronome_enable",    "metronome_volume",
    "metronome_high_click", "metronome_subdivision", "key_trigger_velocity"};

const google::protobuf::FieldDescriptor* Field(const char* name) {
  return rdz::SystemPreferences::descriptor()->FindFieldByName(name);
}

// An unset field reads as 0; the field is taken to hold an IntParameter message.
std::int32_t IntField(const rdz::SystemPreferences& preferences, const char* name) {
  const auto* field = Field(name);
  const auto* reflection = preferences.GetReflection();
  if (!reflection->HasField(preferences, field)) return 0;
  return static_cast<const rdz::IntParameter&>(reflection->GetMessage(preferences, field)).value();
}

void SetIntField(rdz::SystemPreferences& preferences, const char* name, std::int32_t value) {
  // MutableMessage creates the sub-message when it is unset, so afterwards the field is present.
  auto* parameter = static_cast<rdz::IntParameter*>(
      preferences.GetReflection()->MutableMessage(&preferences, Field(name)));
  parameter->set_value(value);
}

void ClearField(rdz::SystemPreferences& preferences, const char* name) {
  preferences.GetReflection()->ClearField(&preferences, Field(name));
}

}  // namespace

InstrumentSettings::InstrumentSettings(bool old_firmware) : old_firmware_(old_firmware) {
  // Values differ from the factory defaults where a mixed-up field would
  // otherwise go unnoticed.
  preferences_.set_server_name("rerur");
  preferences_.mutable_master_tune_cents()->set_value(0.0f);
  preferences_.mutable_local_control()->set_value(true);
  preferences_.mutable_global_midi_channel()->set_value(0);
  preferences_.mutable_midi_clock_source()->set_value(3);
  preferences_.mutable_velocity_curve_index()->set_value(3);
  preferences_.mutable_aftertouch_source()->set_value(3);
  preferences_.mutable_auto_power_off_minutes()->set_value(240);
  preferences_.mutable_network_node()->set_value(1);
  preferences_.mutable_aftertouch_curve()->set_value(4);
  preferences_.mutable_step_jump_quantize()->set_value(2);
  preferences_.mutable_record_quantize()->set_value(1);
  preferences_.mutable_metronome_enable()->set_value(1);
  preferences_.mutable_metronome_volume()->set_value(7);
  preferences_.mutable_metronome_high_click()->set_value(0);
  usb_gadget_mode_ = 1;

  storage_.mutable_set_list()->set_name("Set List");
  for (int i = 0; i < velorin::kFavoriteCount; ++i) {
    // Spreads the favourites over the slots: items 0, 1, 2 take slots 0, 7, 14, wrapping modulo
    // kProgramSlotCount.
    const int slot = (i * 7) % velorin::kProgramSlotCount;
    storage_.mutable_set_list()->add_item()->set_uuid(
        velorin::SlotUuidBytes(velorin::MakeSlotUuid(slot)));
  }
  storage_.mutable_set_list_slot()->set_value(0);
  storage_.mutable_panel_knob_mode()->set_value(1);
  storage_.mutable_display_brightness_unsigned_percent()->set_value(80.0f);
  storage_.mutable_led_brightness_unsigned_percent()->set_value(60.0f);
  storage_.mutable_rx_program_change()->set_value(true);
  storage_.mutable_tx_program_change()->set_value(true);
  storage_.mutable_step_button_mode()->set_value(1);
}

std::int32_t InstrumentSettings::Preference(int index) const {
  // index must lie within the seven entries of kPreferenceSettings.
  const PreferenceSetting& setting = kPreferenceSettings[index];
  if (setting.field == nullptr) return usb_gadget_mode_;
  return IntField(preferences_, setting.field);
}

void InstrumentSettings::SetPreference(int index, std::int32_t value) {
  const PreferenceSetting& setting = kPreferenceSettings[index];
  if (setting.field == nullptr) {
    usb_gadget_mode_ = value;
  } else {
    SetIntField(preferences_, setting.field, value);
  }
}

std::string InstrumentSettings::PreferencesImage() const {
  rdz::SystemPreferences image = preferences_;
  if (old_firmware_) {
    for (const auto& [now, before] : kOldSequencerLayout) {
      // With the constructor's values an old image carries step_jump_quantize 2 in
      // aftertouch_curve and record_quantize 1 in usb_gadget_mode, so the real aftertouch curve 4
      // and the gadget mode are not exported.
      SetIntField(image, before, IntField(preferences_, now));
    }
    for (const char* name : kFieldsOnlyNewFirmwareKnows) ClearField(image, name);
  } else {
    // In the newer layout the usb_gadget_mode field is free to carry usb_gadget_mode_.
    SetIntField(image, "usb_gadget_mode", usb_gadget_mode_);
  }
  return image.SerializeAsString();
}

bool InstrumentSettings::ReadPreferencesImage(const std::string& bytes) {
  rdz::SystemPreferences image;
  // A parse failure returns false and leaves every setting as it was.
  if (!image.ParseFromString(bytes)) return false;
  if (old_firmware_) {
    // Older firmware reads its own layout and knows nothing of the newer
    // fields; the aftertouch curve and source keep their values.
    rdz::SystemPreferences next = image;
    for (const auto& [now, before] : kOldSequencerLayout) {
      // Reverses the mapping of PreferencesImage: each new field takes the value found in its old
      // field.
      SetIntField(next, now, IntField(image, before));
    }
    for (const char* name : {"metronome_subdivision", "key_trigger_velocity"}) {
      ClearField(next, name);
    }
    // Their slots in the image held sequencer settings, hence the values from before the import.
    SetIntField(next, "aftertouch_curve", IntField(preferences_, "aftertouch_curve"));
    SetIntField(next, "aftertouch_source", IntField(preferences_, "aftertouch_source"));
    // These three slots also held sequencer settings and mean nothing here; usb_gadget_mode_ is
    // left as it was.
    ClearField(next, "usb_gadget_mode");
    ClearField(next, "octave_shift");
    ClearField(next, "pirel_physics_midi_protocol");
    preferences_ = std::move(next);
    return true;
  }
  // A missing gadget mode is the default one: the sender must set it back.
  usb_gadget_mode_ = IntField(image, "usb_gadget_mode");
  // The gadget mode lives only in usb_gadget_mode_, so it is taken out of preferences_.
  ClearField(image, "usb_gadget_mode");
  preferences_ = std::move(image);
  return true;
}

std::string InstrumentSettings::VelorinImage() const { return storage_.SerializeAsString(); }

bool InstrumentSettings::ReadVelorinImage(const std::string& bytes) {
  rdz::Velorin::VelorinStorage image;
  if (!image.ParseFromString(bytes)) return false;
  // A set list of the wrong length is replaced by the current one, while the rest of the image is
  // still taken.
  if (image.set_list().item_size() != velorin::kFavoriteCount) {
    *image.mutable_set_list() = storage_.set_list();
  }
  storage_ = std::move(image);
  return true;
}

bool InstrumentSettings::SetSetList(const rdz::SoundList& list) {
  // A list of the wrong length is refused and the current one kept.
  if (list.item_size() != velorin::kFavoriteCount) return false;
  *storage_.mutable_set_list() = list;
  return true;
}

}  // namespace Emulator
