/*
 * Fills a storage descriptor from a received message and answers value-group names by index from
 * the list copied out of it. Each read overwrites the name, bounds, flags, unit, kind, text length
 * and group names.
 */
#include "model/ParameterDescriptorStorage.h"

#include "Parameter/ParameterDescriptor.pb.h"
#include "model/ParameterStorageConverter.h"

namespace Rivaze {

std::string ParameterDescriptorStorage::GetValueGroupName(std::int32_t index) const {
  // An index outside the copied list gives an empty name instead of reading past the vector.
  if (index < 0 || index >= GetNumValueGroups()) return {};
  return valueGroupNames_[static_cast<std::size_t>(index)];
}

void ParameterDescriptorStorage::ReadFromMessage(
    const RiraDarazireZirarir::ParameterDescriptor& message) {
  nameText_ = message.name();
  // The base name pointer is reset after the copy because assigning nameText_ may move its buffer.
  SetNamePointer(nameText_.c_str());
  // Cleared first, so a bound the message leaves out reads as null rather than keeping the
  // previous message's bound.
  minimum_.SetNull();
  maximum_.SetNull();
  if (message.has_min_value()) minimum_.ReadFromMessage(message.min_value());
  if (message.has_max_value()) maximum_.ReadFromMessage(message.max_value());
  canModulate_ = message.can_modulate();
  allowsUndo_ = message.allow_undo();
  unitText_ = message.unit_text();
  // The converter searches its table for the message value; for example, message type 8 becomes
  // kind 6 (DatabaseUuidSelector), and an unknown value becomes NumericInt.
  kind_ = static_cast<ParameterType>(ParameterTypeStorageConverter::KindOf(message.type()));
  maxTextLength_ = message.max_text_length();
  if (message.has_control_taper()) {
    // If no taper can be created from the message, the previously stored taper stays.
    if (auto taper = ParameterControlTaper::CreateFromMessage(message.control_taper()))
      controlTaper_ = taper;
  }
  valueGroupNames_.assign(message.value_group_name().begin(), message.value_group_name().end());
}

}  // namespace Rivaze
