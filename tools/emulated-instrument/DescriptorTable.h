#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "API/Message/ParameterDescriptorMessages.pb.h"
#include "Parameter/Value.pb.h"

namespace Emulator {

class ProgramStore;

// Ids of the instrument's parameter descriptors.
enum DescriptorId : std::int64_t {
  kProgramSelectorDescriptor = 101,  // a program by database row id (int64)
  kSetListSlotDescriptor,            // -1 (none) to 63
  kUsbGadgetModeDescriptor,
  kTriggerQuantizeDescriptor,
  kRecordQuantizeDescriptor,
  kSwitchDescriptor,  // off / on
  kMetronomeVolumeDescriptor,
  kAftertouchCurveDescriptor,
  kVoiceModeDescriptor,  // a list of three texts over the range 1 to 5
  kCutoffDescriptor,     // 0 to 127, modulated by the performance's LFO, tapered
  kFocusDescriptor,      // an alias: the id of one of the performance's tracks
};

// The cutoff's value at the middle of its control's travel: its taper is
// straight from 0 to this at the middle and on to 127 at the end.
inline constexpr std::int32_t kCutoffTaperMiddle = 24;

// One descriptor as the instrument describes a value.
struct Descriptor {
  std::int64_t id = 0;
  RiraDarazireZirarir::ParameterDescriptor description;
  // The texts of a string-list descriptor, from its minimum on.
  std::vector<std::string> texts;
  // The group of value i (an int32 value is its own index); none when empty.
  std::vector<std::int32_t> groups;
  // The object under which the objects an alias may name lie; 0 for none.
  std::int64_t associated_root = 0;
  // The object of each modulation source id.
  std::map<std::int32_t, std::int64_t> modulation_sources;
};

// The instrument's descriptors and what they do with values: texts, the
// stored form and the valid range. A program selector's stored form is the
// slot id of the program its row id names.
class DescriptorTable {
 public:
  explicit DescriptorTable(const ProgramStore& programs);

  const Descriptor* Find(std::int64_t id) const;
  // Set up by the object tree, which knows the objects' ids.
  void Associate(std::int64_t descriptor, std::int64_t root_object);
  void AddModulationSource(std::int64_t descriptor, std::int32_t source, std::int64_t object);
  void FillDigest(const Descriptor& descriptor,
                  RiraDarazireZirarir::GetParameterDescriptorDigestResponse& digest) const;

  bool IsValid(const Descriptor& descriptor, const RiraDarazireZirarir::Value& value) const;
  // The nearest valid value; nothing for a value of the wrong kind.
  std::optional<RiraDarazireZirarir::Value> Clip(const Descriptor& descriptor,
                                                 const RiraDarazireZirarir::Value& value) const;
  // Every valid value, when there are few enough to list.
  std::optional<std::vector<RiraDarazireZirarir::Value>> ValidValues(
      const Descriptor& descriptor) const;
  // Nothing when the value is not valid.
  std::optional<std::string> ToText(const Descriptor& descriptor,
                                    const RiraDarazireZirarir::Value& value) const;
  // 0 for a value outside the groups or a descriptor without them.
  std::int32_t ValueGroup(const Descriptor& descriptor,
                          const RiraDarazireZirarir::Value& value) const;
  std::optional<RiraDarazireZirarir::Value> FromText(const Descriptor& descriptor,
                                                     const std::string& text) const;
  std::optional<RiraDarazireZirarir::Value> ToStorage(
      const Descriptor& descriptor, const RiraDarazireZirarir::Value& value) const;
  std::optional<RiraDarazireZirarir::Value> FromStorage(
      const Descriptor& descriptor, const RiraDarazireZirarir::Value& value) const;
  // `value` moved by `steps` (ten times as far when coarse), kept in range.
  std::optional<RiraDarazireZirarir::Value> Step(const Descriptor& descriptor,
                                                 const RiraDarazireZirarir::Value& value,
                                                 std::int32_t steps, bool coarse) const;

 private:
  const ProgramStore& programs_;
  std::map<std::int64_t, Descriptor> descriptors_;
};

// The integer a value holds (int32 or int64), if any.
std::optional<std::int64_t> IntegerOf(const RiraDarazireZirarir::Value& value);
RiraDarazireZirarir::Value IntValue(std::int32_t number);
RiraDarazireZirarir::Value Int64Value(std::int64_t number);

}  // namespace Emulator
