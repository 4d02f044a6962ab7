/*
 * Maps the editor's flat list of global setting ids onto fields of the GlobalSettings message.
 * Each id indexes both kFields, which describes what the editor shows, and kStorage, which gives
 * the submessage holding the parameter, its field number, the protobuf type of its value and the
 * conversion between stored and editor values. Reads and writes go through protobuf reflection on
 * the parameter's field 1, so one code path serves every setting. Copying, defaults and migration
 * all work field by field through these tables.
 */
#include "products/GlobalSettingsFields.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <google/protobuf/descriptor.h>

namespace Rivaze::Rerur {

namespace {

namespace pb = google::protobuf;

// Which submessage of GlobalSettings holds a setting.
enum class Holder { Preferences, Storage };
// The protobuf type of the parameter's value field, which picks the reflection getter and setter.
enum class Stored { Int, Bool, Float };

// How a stored value becomes the editor value and back.
enum class Conversion {
  Same,             // the same number both ways
  BoolSwitch,       // true 1, false 0; stored true for any non-zero value
  IntSwitch,        // a non-zero value shows as on; stored unchanged
  TruncatedFloat,   // trunc(value); stored as the float of the editor value
  Tenths,           // trunc(value × 10); stored as editor value ÷ 10
  Percent,          // trunc((value + 5) ÷ 10); stored as editor value × 10
  PowerOffMinutes,  // 1 when above 0; stored as 240 minutes or 0
};

// Where and how one editor value is stored. kStorage holds one of these per id, in kFields order.
struct FieldStorage {
  Holder holder;
  // Field number of the parameter message inside its holder, found by reflection. It must exist
  // there, because the descriptor lookup is dereferenced.
  int fieldNumber;
  Stored stored;
  Conversion conversion;
  // Written by SetDefaultGlobalSettings: as a float for Float values, and truncated to an int for
  // Int and Bool values.
  float storedDefault;
};

constexpr const char* kClock[] = {"Off", "Internal", "External", "Auto"};
constexpr const char* kConvertPosition[] = {"Pre", "Post"};
constexpr const char* kAftertouchSource[] = {"Off", "Channel", "Poly", "Both"};
constexpr const char* kVelocityCurve[] = {"1 (Heavy)", "2", "3",         "4 (Normal)", "5",
                                          "6",         "7", "8 (Light)", "9 (Wide)"};
constexpr const char* kAftertouchCurve[] = {"1 (Heavy)", "2",       "3 (Normal)", "4",
                                            "5 (Light)", "24-step", "12-step",    "Random"};
constexpr const char* kProgramChangeLock[] = {"Off", "Shift", "Home"};
constexpr const char* kKnobMode[] = {"Scale", "Jump"};
constexpr const char* kTriggerQuantize[] = {"Off", "1", "2", "4"};
constexpr const char* kRecordQuantize[] = {"Off", "Start", "All"};
constexpr const char* kAutoPowerOff[] = {"Off", "4H"};

using K = GlobalFieldKind;
using H = Holder;
using S = Stored;
using C = Conversion;

// Highest index of a label list, used as the maximum of a Choice: four clock labels give 3.
constexpr int Last(std::span<const char* const> items) { return int(items.size()) - 1; }

// The choice maxima follow their lists, except "Aftertouch Source", whose
// maximum is the constant 3.
const std::array<GlobalField, kGlobalFieldCount> kFields = {{
    {0, "Tune", "Master Tune", K::Number, -50, 50, "cents", {}},
    {1, "Tune", "Transpose", K::Number, -12, 12, "", {}},
    {2, "MIDI", "Global Channel", K::Channel, 0, 15, "", {}},
    {3, "MIDI", "Local Control", K::Switch, 0, 1, "", {}},
    {4, "MIDI", "Clock", K::Choice, 0, Last(kClock), "", kClock},
    {5, "MIDI", "Convert Position", K::Choice, 0, Last(kConvertPosition), "", kConvertPosition},
    {6, "MIDI", "Rx Transport", K::Switch, 0, 1, "", {}},
    {7, "MIDI", "Rx Program Change", K::Switch, 0, 1, "", {}},
    {8, "MIDI", "Rx Control Change", K::Switch, 0, 1, "", {}},
    {9, "MIDI", "Rx Pitch Bend", K::Switch, 0, 1, "", {}},
    {10, "MIDI", "Tx Transport", K::Switch, 0, 1, "", {}},
    {11, "MIDI", "Tx Program Change", K::Switch, 0, 1, "", {}},
    {12, "MIDI", "Tx Control Change", K::Switch, 0, 1, "", {}},
    {13, "MIDI", "Tx Pitch Bend", K::Switch, 0, 1, "", {}},
    {14, "MIDI", "Aftertouch Source", K::Choice, 0, 3, "", kAftertouchSource},
    {15, "CTRL", "Velocity Curve", K::Choice, 0, Last(kVelocityCurve), "", kVelocityCurve},
    {16, "CTRL", "Aftertouch Curve", K::Choice, 0, Last(kAftertouchCurve), "", kAftertouchCurve},
    {17, "CTRL", "Program Change Lock", K::Choice, 0, Last(kProgramChangeLock), "",
     kProgramChangeLock},
    {18, "CTRL", "Knob Mode", K::Choice, 0, Last(kKnobMode), "", kKnobMode},
    {19, "CTRL", "SST Hold Time", K::Tenths, 0, 60, "s", {}},
    {20, "CTRL", "Note Trigger Velocity", K::Number, 1, 127, "", {}},
    {21, "SEQ", "Trigger Quantize", K::Choice, 0, Last(kTriggerQuantize), "", kTriggerQuantize},
    {22, "SEQ", "Record Quantize", K::Choice, 0, Last(kRecordQuantize), "", kRecordQuantize},
    {23, "SEQ", "Metronome", K::Switch, 0, 1, "", {}},
    {24, "SEQ", "Metronome Level", K::Number, 0, 10, "", {}},
    {25, "SEQ", "High Click", K::Switch, 0, 1, "", {}},
    {26, "SEQ", "Key Trigger Velocity", K::Switch, 0, 1, "", {}},
    {27, "SYS", "Auto Power Off", K::Choice, 0, Last(kAutoPowerOff), "", kAutoPowerOff},
    {28, "SYS", "Screen Brightness", K::Number, 0, 10, "", {}},
    {29, "SYS", "LED Brightness", K::Number, 0, 10, "", {}},
    {30, "SYS", "System ID", K::Number, 1, 254, "", {}},
}};

// Entry i stores the setting with id i in kFields. Both arrays are indexed by the same id, so
// their order must match.
const std::array<FieldStorage, kGlobalFieldCount> kStorage = {{
    {H::Preferences, 6, S::Float, C::TruncatedFloat, 0.0f},  // master_tune_cents
    {H::Preferences, 16, S::Int, C::Same, 0},                // transpose_semitones
    {H::Preferences, 7, S::Int, C::Same, 0},                 // global_midi_channel
    {H::Preferences, 8, S::Bool, C::BoolSwitch, 1},          // local_control
    {H::Preferences, 2, S::Int, C::Same, 3},                 // midi_clock_source
    {H::Preferences, 17, S::Int, C::Same, 0},                // midi_convert_position
    {H::Storage, 11, S::Bool, C::BoolSwitch, 1},             // rx_transport
    {H::Storage, 12, S::Bool, C::BoolSwitch, 1},             // rx_program_change
    {H::Storage, 13, S::Bool, C::BoolSwitch, 1},             // rx_cc
    {H::Storage, 14, S::Bool, C::BoolSwitch, 1},             // rx_pitch_bend
    {H::Storage, 15, S::Bool, C::BoolSwitch, 1},             // tx_transport
    {H::Storage, 16, S::Bool, C::BoolSwitch, 1},             // tx_program_change
    {H::Storage, 17, S::Bool, C::BoolSwitch, 1},             // tx_cc
    {H::Storage, 18, S::Bool, C::BoolSwitch, 1},             // tx_pitch_bend
    {H::Preferences, 26, S::Int, C::Same, 3},                // aftertouch_source
    {H::Preferences, 19, S::Int, C::Same, 3},                // velocity_curve_index
    {H::Preferences, 23, S::Int, C::Same, 2},                // aftertouch_curve
    {H::Storage, 8, S::Int, C::Same, 0},                     // program_change_requirement
    {H::Storage, 5, S::Int, C::Same, 0},                     // panel_knob_mode
    {H::Preferences, 3, S::Float, C::Tenths, 5.0f},          // sst_hold_time_seconds
    {H::Storage, 21, S::Int, C::Same, 100},                  // note_trigger_velocity
    {H::Preferences, 101, S::Int, C::Same, 0},               // step_jump_quantize
    {H::Preferences, 102, S::Int, C::Same, 0},               // record_quantize
    {H::Preferences, 103, S::Int, C::IntSwitch, 1},          // metronome_enable
    {H::Preferences, 104, S::Int, C::Same, 5},               // metronome_volume
    {H::Preferences, 105, S::Int, C::IntSwitch, 1},          // metronome_high_click
    {H::Preferences, 107, S::Int, C::IntSwitch, 0},          // key_trigger_velocity
    {H::Preferences, 9, S::Int, C::PowerOffMinutes, 240},    // auto_power_off_minutes
    {H::Storage, 6, S::Float, C::Percent, 70.0f},            // display_brightness_unsigned_percent
    {H::Storage, 7, S::Float, C::Percent, 70.0f},            // led_brightness_unsigned_percent
    {H::Preferences, 22, S::Int, C::Same, 1},                // network_node
}};

// Truncation toward zero that stays defined for any float the instrument or
// a file may hold: NaN reads as 0, out-of-range values saturate.
int Truncate(float value) {
  // NaN passes through clamp unchanged, so it is caught before the conversion to int.
  if (std::isnan(value)) return 0;
  constexpr float kLow = float(std::numeric_limits<int>::min());
  // 2^31 is a float but not an int, so the upper bound stays one float step below it. The lower
  // bound, -2^31, is exact.
  constexpr float kHigh = 2147483520.0f;  // the largest float below 2^31
  return int(std::trunc(std::clamp(value, kLow, kHigh)));
}

// Preferences serves any holder other than Storage.
const pb::Message& Holding(const GlobalSettings& settings, Holder holder) {
  if (holder == Holder::Storage) return settings.storage();
  return settings.preferences();
}

pb::Message& MutableHolding(GlobalSettings& settings, Holder holder) {
  if (holder == Holder::Storage) return *settings.mutable_storage();
  return *settings.mutable_preferences();
}

const pb::FieldDescriptor& ParameterField(const pb::Message& holding, int number) {
  return *holding.GetDescriptor()->FindFieldByNumber(number);
}

// The parameter's `value` (field 1) as a float; an absent parameter reads
// its default without being created.
float ReadStored(const GlobalSettings& settings, const FieldStorage& where) {
  const pb::Message& holding = Holding(settings, where.holder);
  const pb::Message& parameter =
      holding.GetReflection()->GetMessage(holding, &ParameterField(holding, where.fieldNumber));
  // Every parameter message keeps its value in field 1.
  const pb::FieldDescriptor* value = parameter.GetDescriptor()->FindFieldByNumber(1);
  const pb::Reflection* reflection = parameter.GetReflection();
  switch (where.stored) {
    case Stored::Int:
      // Int values above 2^24 would lose precision through float, so Int-stored Same and switch
      // reads use ReadStoredInt.
      return float(reflection->GetInt32(parameter, value));
    case Stored::Bool:
      return reflection->GetBool(parameter, value) ? 1.0f : 0.0f;
    case Stored::Float:
      return reflection->GetFloat(parameter, value);
  }
  // Reached only for a Stored value outside the enum.
  return 0.0f;
}

// The same lookup as ReadStored, but it returns the int32 directly. It is called only for
// Int-stored settings.
int ReadStoredInt(const GlobalSettings& settings, const FieldStorage& where) {
  const pb::Message& holding = Holding(settings, where.holder);
  const pb::Message& parameter =
      holding.GetReflection()->GetMessage(holding, &ParameterField(holding, where.fieldNumber));
  return parameter.GetReflection()->GetInt32(parameter,
                                             parameter.GetDescriptor()->FindFieldByNumber(1));
}

// Writes only the parameter's `value`, creating the messages on the way.
void WriteStored(GlobalSettings& settings, const FieldStorage& where, int intValue,
                 float floatValue) {
  pb::Message& holding = MutableHolding(settings, where.holder);
  pb::Message* parameter = holding.GetReflection()->MutableMessage(
      &holding, &ParameterField(holding, where.fieldNumber));
  const pb::FieldDescriptor* value = parameter->GetDescriptor()->FindFieldByNumber(1);
  const pb::Reflection* reflection = parameter->GetReflection();
  // The stored type picks which of intValue and floatValue is used. Bool stores any non-zero int
  // as true.
  switch (where.stored) {
    case Stored::Int:
      reflection->SetInt32(parameter, value, intValue);
      break;
    case Stored::Bool:
      reflection->SetBool(parameter, value, intValue != 0);
      break;
    case Stored::Float:
      reflection->SetFloat(parameter, value, floatValue);
      break;
  }
}

}  // namespace

// Ids are indexes into kFields, so ids out of range, negatives included, give null.
const GlobalField* FindGlobalField(int id) {
  if (id < 0 || id >= kGlobalFieldCount) return nullptr;
  return &kFields[size_t(id)];
}

std::span<const GlobalField> GlobalFields() { return kFields; }

// Unknown ids read as 0. A brightness stored as 70.0 reads (70 + 5) / 10 = 7, a hold time of 5.0 s
// reads 50, master tune 12.7 reads 12, and a power-off of 90 minutes reads 1.
int GetGlobalSettingValue(const GlobalSettings& settings, int id) {
  if (!FindGlobalField(id)) return 0;
  const FieldStorage& where = kStorage[size_t(id)];
  switch (where.conversion) {
    case Conversion::Same:
      // Float-stored Same settings go through Truncate, so NaN and huge values still give a
      // defined int.
      return where.stored == Stored::Int ? ReadStoredInt(settings, where)
                                         : Truncate(ReadStored(settings, where));
    case Conversion::BoolSwitch:
      return ReadStored(settings, where) != 0.0f ? 1 : 0;
    case Conversion::IntSwitch:
      return ReadStoredInt(settings, where) != 0 ? 1 : 0;
    case Conversion::TruncatedFloat:
      return Truncate(ReadStored(settings, where));
    case Conversion::Tenths:
      return Truncate(ReadStored(settings, where) * 10.0f);
    case Conversion::Percent:
      return Truncate((ReadStored(settings, where) + 5.0f) / 10.0f);
    case Conversion::PowerOffMinutes:
      return ReadStoredInt(settings, where) > 0 ? 1 : 0;
  }
  return 0;
}

// Unknown ids are ignored. Brightness 7 stores 70.0, hold time 50 stores 5.0, and the editor value
// is written through the conversion of its table entry.
void SetGlobalSettingValue(GlobalSettings& settings, int id, int value) {
  if (!FindGlobalField(id)) return;
  const FieldStorage& where = kStorage[size_t(id)];
  const float asFloat = float(value);
  switch (where.conversion) {
    case Conversion::Same:
    case Conversion::BoolSwitch:
    case Conversion::IntSwitch:
    case Conversion::TruncatedFloat:
      WriteStored(settings, where, value, asFloat);
      break;
    case Conversion::Tenths:
      WriteStored(settings, where, value, asFloat / 10.0f);
      break;
    case Conversion::Percent:
      WriteStored(settings, where, value, asFloat * 10.0f);
      break;
    case Conversion::PowerOffMinutes:
      // Any positive editor value stores 240 minutes and zero or below stores 0, so a stored 90
      // changes only when this setting is written.
      WriteStored(settings, where, value > 0 ? 240 : 0, 0.0f);
      break;
  }
}

void CopyGlobalSettingValues(const GlobalSettings& from, GlobalSettings& to) {
  // A field whose editor value already agrees is left as stored: writing it
  // back would round what the editor cannot show (12.7 cents, 90 minutes),
  // so a receive followed by a send would change settings nobody touched.
  for (int id = 0; id < kGlobalFieldCount; ++id) {
    // Both sides are compared in editor units, so 12.7 and 12.2 cents count as equal and neither
    // is rewritten.
    const int value = GetGlobalSettingValue(from, id);
    if (value != GetGlobalSettingValue(to, id)) SetGlobalSettingValue(to, id, value);
  }
}

// Writes the default of every table entry, creating each parameter message, and then clears the
// USB gadget mode field.
void SetDefaultGlobalSettings(GlobalSettings& settings) {
  for (const FieldStorage& where : kStorage)
    WriteStored(settings, where, int(where.storedDefault), where.storedDefault);
  ClearUsbGadgetMode(*settings.mutable_preferences());
}

// Runs once: preferences that already have step_jump_quantize count as migrated and are left
// alone.
void MigrateGlobalSettings(GlobalSettings& settings) {
  if (settings.has_preferences() && settings.preferences().has_step_jump_quantize()) return;
  // The copy keeps the earlier values readable while the same message is rewritten below.
  const RiraDarazireZirarir::SystemPreferences old = settings.preferences();
  auto* preferences = settings.mutable_preferences();

  const auto clamped = [](int value, int upper) { return std::clamp(value, 0, upper); };
  // Values held in the older fields move into the new sequencer fields, clamped to each new range:
  // an old value of 7 becomes 3 here, and a negative one becomes 0.
  preferences->mutable_step_jump_quantize()->set_value(clamped(old.aftertouch_curve().value(), 3));
  preferences->mutable_record_quantize()->set_value(clamped(UsbGadgetMode(old), 2));
  preferences->mutable_metronome_enable()->set_value(clamped(old.octave_shift().value(), 1));
  preferences->mutable_metronome_volume()->set_value(clamped(old.aftertouch_source().value(), 10));
  preferences->mutable_metronome_high_click()->set_value(
      clamped(old.pirel_physics_midi_protocol().value(), 1));

  // The older fields then get their defaults (aftertouch curve 2, aftertouch source 3) or are
  // cleared, so they stop carrying the moved values.
  preferences->mutable_aftertouch_curve()->set_value(2);
  ClearUsbGadgetMode(*preferences);
  preferences->clear_octave_shift();
  preferences->mutable_aftertouch_source()->set_value(3);
  preferences->clear_pirel_physics_midi_protocol();
  preferences->clear_cmt_id();
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// The accessors of usb_gadget_mode are wrapped here, inside the region where deprecation warnings
// are suppressed.
bool HasUsbGadgetMode(const RiraDarazireZirarir::SystemPreferences& preferences) {
  return preferences.has_usb_gadget_mode();
}

int UsbGadgetMode(const RiraDarazireZirarir::SystemPreferences& preferences) {
  return preferences.usb_gadget_mode().value();
}

void SetUsbGadgetMode(RiraDarazireZirarir::SystemPreferences& preferences, int value) {
  preferences.mutable_usb_gadget_mode()->set_value(value);
}

void ClearUsbGadgetMode(RiraDarazireZirarir::SystemPreferences& preferences) {
  preferences.clear_usb_gadget_mode();
}

#pragma GCC diagnostic pop

}  // namespace Rivaze::Rerur
