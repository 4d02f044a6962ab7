/*
 * Holds a fixed table of parameter descriptors keyed by id and validates and converts values for
 * them. Program selectors carry an int64 row id that is resolved through the ProgramStore, which
 * must outlive the table. Object aliases take any int64, and every other kind takes an int32
 * within its minimum and maximum. The methods share IsValid as their gate: FillDigest describes a
 * descriptor, ToText and FromText convert to and from display text, ToStorage and FromStorage
 * convert selector values to and from slot UUIDs, and Clip and Step keep results inside the range.
 */
#include "DescriptorTable.h"

#include <algorithm>
#include <charconv>

#include "ProgramStore.h"
#include "products/SlotUuid.h"

namespace Emulator {

namespace rdz = RiraDarazireZirarir;
namespace velorin = Rivaze::Velorin;

namespace {

// ValidValues lists a range only when max minus min is below this. Cutoff 0..127 gives 127, so its
// 128 values are listed.
constexpr std::int64_t kMaxListedValues = 128;

// Every descriptor built here allows undo and has int_value bounds. The selector is built by hand
// instead, with neither.
Descriptor MakeDescriptor(std::int64_t id, const char* name, rdz::ParameterDescriptor::Type type,
                          std::int32_t minimum, std::int32_t maximum,
                          std::vector<std::string> texts = {}) {
  Descriptor descriptor;
  descriptor.id = id;
  descriptor.description.set_name(name);
  descriptor.description.set_type(type);
  descriptor.description.set_allow_undo(true);
  descriptor.description.mutable_min_value()->set_int_value(minimum);
  descriptor.description.mutable_max_value()->set_int_value(maximum);
  descriptor.texts = std::move(texts);
  return descriptor;
}

bool IsProgramSelector(const Descriptor& descriptor) {
  return descriptor.description.type() == rdz::ParameterDescriptor::DATABASE_SELECTOR;
}

bool IsAlias(const Descriptor& descriptor) {
  return descriptor.description.type() == rdz::ParameterDescriptor::OBJECT_ALIAS;
}

}  // namespace

// Prefers the int field, accepts the int64 field too, and gives nullopt for any other kind of
// value.
std::optional<std::int64_t> IntegerOf(const rdz::Value& value) {
  if (value.has_int_value()) return value.int_value();
  if (value.has_int_64_value()) return value.int_64_value();
  return std::nullopt;
}

rdz::Value IntValue(std::int32_t number) {
  rdz::Value value;
  value.set_int_value(number);
  return value;
}

rdz::Value Int64Value(std::int64_t number) {
  rdz::Value value;
  value.set_int_64_value(number);
  return value;
}

DescriptorTable::DescriptorTable(const ProgramStore& programs) : programs_(programs) {
  using Type = rdz::ParameterDescriptor;
  Descriptor selector;
  selector.id = kProgramSelectorDescriptor;
  selector.description.set_name("Program");
  selector.description.set_type(Type::DATABASE_SELECTOR);
  for (Descriptor descriptor :
       {selector,
        MakeDescriptor(kSetListSlotDescriptor, "Set List Slot", Type::NUMERIC_INT, -1, 63),
        MakeDescriptor(kUsbGadgetModeDescriptor, "USB Gadget Mode", Type::STRING_LIST, 0, 1,
                       {"RNDIS", "NCM"}),
        MakeDescriptor(kTriggerQuantizeDescriptor, "Trigger Quantize", Type::STRING_LIST, 0, 3,
                       {"Off", "1", "2", "4"}),
        MakeDescriptor(kRecordQuantizeDescriptor, "Record Quantize", Type::STRING_LIST, 0, 2,
                       {"Off", "Start", "All"}),
        MakeDescriptor(kSwitchDescriptor, "Switch", Type::TOGGLE, 0, 1, {"Off", "On"}),
        MakeDescriptor(kMetronomeVolumeDescriptor, "Metronome Volume", Type::NUMERIC_INT, 0, 10),
        MakeDescriptor(
            kAftertouchCurveDescriptor, "Aftertouch Curve", Type::STRING_LIST, 0, 7,
            {"1 (Heavy)", "2", "3 (Normal)", "4", "5 (Light)", "24-step", "12-step", "Random"}),
        // Modes 4 and 5 have no text of their own: the instrument shows their number.
        MakeDescriptor(kVoiceModeDescriptor, "Voice Mode", Type::STRING_LIST, 1, 5,
                       {"Mono", "Poly", "Legato"}),
        MakeDescriptor(kCutoffDescriptor, "Cutoff", Type::NUMERIC_INT, 0, 127),
        MakeDescriptor(kFocusDescriptor, "Focus", Type::OBJECT_ALIAS, 0, 0)}) {
    // Each descriptor is copied in under its own id, so a repeated id would overwrite the earlier
    // one.
    descriptors_[descriptor.id] = std::move(descriptor);
  }
  // The curves fall into three kinds, as the instrument's menu groups them.
  Descriptor& curve = descriptors_[kAftertouchCurveDescriptor];
  // Indexed by the raw value: values 0 to 4 fall in group 0 ("Curves"), 5 and 6 in group 1
  // ("Steps"), and 7 in group 2 ("Random").
  curve.groups = {0, 0, 0, 0, 0, 1, 1, 2};
  for (const char* name : {"Curves", "Steps", "Random"}) {
    curve.description.add_value_group_name(name);
  }
  descriptors_[kCutoffDescriptor].description.set_can_modulate(true);
  // A cutoff control spends half its travel on the lowest fifth of the
  // range, where the ear tells small steps apart.
  auto* cutoffCurve = descriptors_[kCutoffDescriptor]
                          .description.mutable_control_taper()
                          ->mutable_piecewise_linear();
  // Three break points: position 0 maps to 0, 0.5 maps to kCutoffTaperMiddle, and 1 maps to 127.
  for (const auto& [position, value] :
       {std::pair{0.0f, 0}, {0.5f, kCutoffTaperMiddle}, {1.0f, 127}}) {
    auto* point = cutoffCurve->add_break_point();
    point->set_control_position(position);
    point->mutable_value()->set_int_value(value);
  }
  // MakeDescriptor gave the alias bounds of 0 and 0. Clearing them keeps any range from being
  // advertised for it.
  descriptors_[kFocusDescriptor].description.clear_min_value();
  descriptors_[kFocusDescriptor].description.clear_max_value();
}

// at() throws std::out_of_range for an id that is not in the table. The same holds for
// AddModulationSource, where a repeated source overwrites its object.
void DescriptorTable::Associate(std::int64_t descriptor, std::int64_t root_object) {
  descriptors_.at(descriptor).associated_root = root_object;
}

void DescriptorTable::AddModulationSource(std::int64_t descriptor, std::int32_t source,
                                          std::int64_t object) {
  descriptors_.at(descriptor).modulation_sources[source] = object;
}

const Descriptor* DescriptorTable::Find(std::int64_t id) const {
  const auto found = descriptors_.find(id);
  return found == descriptors_.end() ? nullptr : &found->second;
}

// String list texts are sent only for STRING_LIST, so the Switch toggle's texts are not sent.
// Valid values are sent only where ValidValues lists them, and groups are sent for every
// descriptor.
void DescriptorTable::FillDigest(const Descriptor& descriptor,
                                 rdz::GetParameterDescriptorDigestResponse& digest) const {
  digest.set_result(rdz::RESULT_OK);
  *digest.mutable_value_descriptor() = descriptor.description;
  if (descriptor.description.type() == rdz::ParameterDescriptor::STRING_LIST) {
    for (const auto& text : descriptor.texts) digest.add_string_list_value(text);
  }
  if (const auto valid = ValidValues(descriptor)) {
    for (const auto& value : *valid) *digest.add_valid_value() = value;
  }
  for (const std::int32_t group : descriptor.groups) digest.add_value_group(group);
  digest.set_associated_root_object_id(descriptor.associated_root);
}

std::int32_t DescriptorTable::ValueGroup(const Descriptor& descriptor,
                                         const rdz::Value& value) const {
  // An int64 value, a negative index or one past the groups all fall back to group 0. For example,
  // aftertouch value 6 gives groups[6] = 1.
  if (!value.has_int_value()) return 0;
  const std::int32_t index = value.int_value();
  if (index < 0 || static_cast<std::size_t>(index) >= descriptor.groups.size()) return 0;
  return descriptor.groups[static_cast<std::size_t>(index)];
}

bool DescriptorTable::IsValid(const Descriptor& descriptor, const rdz::Value& value) const {
  // A selector value must be an int64 row id that the store maps to a slot.
  if (IsProgramSelector(descriptor)) {
    return value.has_int_64_value() && programs_.SlotOfRowId(value.int_64_value()).has_value();
  }
  // Which objects an alias may name is the object tree's to check.
  if (IsAlias(descriptor)) return value.has_int_64_value();
  // Ranged kinds need the int field itself: an int64 field is refused even when its number is in
  // range. For example, voice mode 0 is refused because the minimum is 1.
  if (!value.has_int_value()) return false;
  return value.int_value() >= descriptor.description.min_value().int_value() &&
         value.int_value() <= descriptor.description.max_value().int_value();
}

std::optional<rdz::Value> DescriptorTable::Clip(const Descriptor& descriptor,
                                                const rdz::Value& value) const {
  // Selectors and aliases are not clipped; they pass unchanged only when valid.
  if (IsProgramSelector(descriptor) || IsAlias(descriptor)) {
    if (IsValid(descriptor, value)) return value;
    return std::nullopt;
  }
  // Either integer field is clamped in 64 bits and comes back as an int value. For example,
  // metronome volume 15 becomes 10, and an int64 of -5 becomes 0.
  const auto number = IntegerOf(value);
  if (!number) return std::nullopt;
  const std::int64_t low = descriptor.description.min_value().int_value();
  const std::int64_t high = descriptor.description.max_value().int_value();
  return IntValue(static_cast<std::int32_t>(std::clamp(*number, low, high)));
}

std::optional<std::vector<rdz::Value>> DescriptorTable::ValidValues(
    const Descriptor& descriptor) const {
  // Selectors and aliases list nothing. Voice mode 1..5 lists five values.
  if (IsProgramSelector(descriptor) || IsAlias(descriptor)) return std::nullopt;
  const std::int32_t low = descriptor.description.min_value().int_value();
  const std::int32_t high = descriptor.description.max_value().int_value();
  if (std::int64_t{high} - low >= kMaxListedValues) return std::nullopt;
  std::vector<rdz::Value> values;
  for (std::int32_t number = low; number <= high; ++number) values.push_back(IntValue(number));
  return values;
}

std::optional<std::string> DescriptorTable::ToText(const Descriptor& descriptor,
                                                   const rdz::Value& value) const {
  if (!IsValid(descriptor, value)) return std::nullopt;
  if (IsProgramSelector(descriptor)) {
    const int slot = *programs_.SlotOfRowId(value.int_64_value());
    return programs_.InfoOfSlot(slot).name();
  }
  if (IsAlias(descriptor)) return "Object " + std::to_string(value.int_64_value());
  // The text index is offset by the minimum. Voice mode 2 gives index 1, "Poly"; voice mode 4
  // gives index 3, beyond the three texts, so it falls back to "4".
  const std::int32_t index = value.int_value() - descriptor.description.min_value().int_value();
  if (index >= 0 && static_cast<std::size_t>(index) < descriptor.texts.size()) {
    return descriptor.texts[static_cast<std::size_t>(index)];
  }
  return std::to_string(value.int_value());
}

std::optional<rdz::Value> DescriptorTable::FromText(const Descriptor& descriptor,
                                                    const std::string& text) const {
  // The selector gives the row id of the first slot whose name matches exactly.
  if (IsProgramSelector(descriptor)) {
    for (int slot = 0; slot < velorin::kProgramSlotCount; ++slot) {
      if (programs_.InfoOfSlot(slot).name() == text) return Int64Value(programs_.RowIdOfSlot(slot));
    }
    return std::nullopt;
  }
  // Listed texts are looked up before digits are parsed. In trigger quantize, "4" matches index 3
  // and yields value 3, not 4.
  const auto listed = std::find(descriptor.texts.begin(), descriptor.texts.end(), text);
  if (listed != descriptor.texts.end()) {
    return IntValue(descriptor.description.min_value().int_value() +
                    static_cast<std::int32_t>(listed - descriptor.texts.begin()));
  }
  std::int32_t number = 0;
  // The whole text must parse as a decimal int32. "5x" leaves characters unread, and an overflow
  // sets an error, so both give nullopt.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  const rdz::Value value = IntValue(number);
  if (!IsValid(descriptor, value)) return std::nullopt;
  return value;
}

std::optional<rdz::Value> DescriptorTable::ToStorage(const Descriptor& descriptor,
                                                     const rdz::Value& value) const {
  if (!IsValid(descriptor, value)) return std::nullopt;
  // Non-selector values are stored as they are, once valid.
  if (!IsProgramSelector(descriptor)) return value;
  rdz::Value stored;
  const int slot = *programs_.SlotOfRowId(value.int_64_value());
  // A selector value is stored as the UUID bytes of its slot, not as its row id.
  stored.set_uuid_value(velorin::SlotUuidBytes(velorin::MakeSlotUuid(slot)));
  return stored;
}

std::optional<rdz::Value> DescriptorTable::FromStorage(const Descriptor& descriptor,
                                                       const rdz::Value& value) const {
  if (!IsProgramSelector(descriptor)) {
    if (!IsValid(descriptor, value)) return std::nullopt;
    return value;
  }
  // Only a slot UUID whose index lies within the program slots maps back, to that slot's row id.
  if (!value.has_uuid_value()) return std::nullopt;
  const auto slot = velorin::SlotIndexIfSlotUuid(value.uuid_value());
  if (!slot || *slot < 0 || *slot >= velorin::kProgramSlotCount) return std::nullopt;
  return Int64Value(programs_.RowIdOfSlot(*slot));
}

std::optional<rdz::Value> DescriptorTable::Step(const Descriptor& descriptor,
                                                const rdz::Value& value, std::int32_t steps,
                                                bool coarse) const {
  if (IsAlias(descriptor)) return std::nullopt;
  // Coarse steps move ten at a time, and the product is taken in 64 bits so it cannot overflow.
  const std::int64_t distance = std::int64_t{steps} * (coarse ? 10 : 1);
  if (IsProgramSelector(descriptor)) {
    if (!IsValid(descriptor, value)) return std::nullopt;
    // Selectors move by slot and stop at the first and last slot rather than wrapping around.
    const std::int64_t slot = std::clamp<std::int64_t>(
        *programs_.SlotOfRowId(value.int_64_value()) + distance, 0, velorin::kProgramSlotCount - 1);
    return Int64Value(programs_.RowIdOfSlot(static_cast<int>(slot)));
  }
  const auto number = IntegerOf(value);
  if (!number) return std::nullopt;
  // The sum is first bounded to int32 and then clipped to the range. For example, cutoff 120 with
  // one coarse step gives 130, which clips to 127.
  return Clip(descriptor, IntValue(static_cast<std::int32_t>(
                              std::clamp<std::int64_t>(*number + distance, INT32_MIN, INT32_MAX))));
}

}  // namespace Emulator
