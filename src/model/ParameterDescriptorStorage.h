/*
 * Holds a descriptor's data as plain members that ReadFromMessage in the matching source file
 * fills. The getters only return those members. The text conversions are fixed answers: text
 * always reads as int32 0 and values always print as empty. The name pointer kept by the base
 * class points into this object's own nameText_, and the base class forbids copying, so that
 * pointer cannot end up referring to another object's string.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/ParameterControlTaper.h"
#include "model/ParameterDescriptor.h"

namespace Rivaze {

// A descriptor that holds the contents of a received ParameterDescriptor
// message as plain members. It holds data only: it converts no text.
class ParameterDescriptorStorage : public ParameterDescriptor {
 public:
  // The base name points at the still-empty nameText_ until ReadFromMessage sets the text.
  ParameterDescriptorStorage() { SetNamePointer(nameText_.c_str()); }

  // Before any message is read the bounds are int32 0. After a read, a bound the message omits is
  // null, and the Int getters give 0 in both cases.
  ParameterValue GetMinimum() const override { return minimum_; }
  ParameterValue GetMaximum() const override { return maximum_; }
  std::int32_t GetMinimumInt() const override { return minimum_.GetInt32OrZero(); }
  std::int32_t GetMaximumInt() const override { return maximum_.GetInt32OrZero(); }
  bool AllowsUndo() const override { return allowsUndo_; }
  ParameterType GetParameterType() const override { return kind_; }
  bool CanModulate() const override { return canModulate_; }
  std::int32_t GetMaxTextLength() const override { return maxTextLength_; }
  std::string GetUnitText() const override { return unitText_; }
  std::int32_t GetNumValueGroups() const override {
    return static_cast<std::int32_t>(valueGroupNames_.size());
  }
  std::string GetValueGroupName(std::int32_t index) const override;
  ParameterValue ConvertTextToValue(const std::string&) const override {
    return ParameterValue::FromInt32(0);
  }
  std::string ConvertValueToText(const ParameterValue&) const override { return {}; }
  // The stored taper is kept, not handed out.
  std::shared_ptr<const ParameterControlTaper> GetControlTaper() const override { return nullptr; }

  virtual void ReadFromMessage(const RiraDarazireZirarir::ParameterDescriptor& message);

  // Returns a reference to the member itself; a caller that must outlive a later ReadFromMessage
  // should copy the shared_ptr.
  const std::shared_ptr<ParameterControlTaper>& GetStoredTaper() const { return controlTaper_; }

 private:
  ParameterType kind_ = NumericInt;
  ParameterValue minimum_ = ParameterValue::FromInt32(0);
  ParameterValue maximum_ = ParameterValue::FromInt32(0);
  std::int32_t maxTextLength_ = 0;
  bool canModulate_ = false;
  // False until a message says otherwise, unlike the base class default of true.
  bool allowsUndo_ = false;
  std::string unitText_;
  std::string nameText_;
  std::vector<std::string> valueGroupNames_;
  std::shared_ptr<ParameterControlTaper> controlTaper_;
};

}  // namespace Rivaze
