#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "model/ParameterValue.h"

namespace RiraDarazireZirarir {
class ControlTaper;
}

namespace Rivaze {

// The part of a taper's curve that holds a position: the values and control
// positions at its two ends.
struct TaperSegment {
  ParameterValue lowValue = ParameterValue::FromInt32(0);
  float lowPosition = 0.0f;
  ParameterValue highValue = ParameterValue::FromInt32(0);
  float highPosition = 0.0f;
};

// Shapes the travel of a control: which value lies at each control position.
// Built once and then only read, so concurrent readers need no lock.
class ParameterControlTaper {
 public:
  virtual ~ParameterControlTaper() = default;

  virtual void WriteToMessage(RiraDarazireZirarir::ControlTaper& message) const = 0;
  virtual void ReadFromMessage(const RiraDarazireZirarir::ControlTaper& message) = 0;
  virtual ParameterValue ControlPositionToValue(float position, float coarseness,
                                                TaperSegment* segment) const = 0;
  virtual float ValueToControlPosition(const ParameterValue& value) const = 0;

  // The smallest step not below the resolution, else the largest; 1 without steps.
  std::int32_t GetQuantizationStep(std::int32_t resolution) const;
  bool HasQuantizationSteps() const { return !quantizationSteps_.empty(); }
  const std::set<std::int32_t>& GetQuantizationSteps() const { return quantizationSteps_; }
  // Only steps of 1 or more are kept.
  void AddQuantizationStep(std::int32_t step);

  void WriteQuantizationToMessage(RiraDarazireZirarir::ControlTaper& message) const;
  void ReadQuantizationFromMessage(const RiraDarazireZirarir::ControlTaper& message);

  // A taper for the message's kind; empty when the message names none.
  static std::shared_ptr<ParameterControlTaper> CreateFromMessage(
      const RiraDarazireZirarir::ControlTaper& message);

 private:
  std::set<std::int32_t> quantizationSteps_;
};

}  // namespace Rivaze
