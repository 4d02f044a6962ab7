#pragma once

#include <vector>

#include "model/ParameterControlTaper.h"

namespace Rivaze {

struct TaperBreakPoint {
  float controlPosition = 0.0f;
  ParameterValue value;
  // Width of control travel, centred on the position, over which the control
  // stays on this value.
  float detent = 0.0f;
};

// A taper made of break points with straight stretches between their detent
// zones. Break-point values ascend with their positions.
class PiecewiseLinearParameterControlTaper : public ParameterControlTaper {
 public:
  void WriteToMessage(RiraDarazireZirarir::ControlTaper& message) const override;
  void ReadFromMessage(const RiraDarazireZirarir::ControlTaper& message) override;
  ParameterValue ControlPositionToValue(float position, float coarseness,
                                        TaperSegment* segment) const override;
  float ValueToControlPosition(const ParameterValue& value) const override;

  // Inserts at its place by position, before break points at the same position.
  void AddBreakPoint(const TaperBreakPoint& breakPoint);
  const std::vector<TaperBreakPoint>& GetBreakPoints() const { return breakPoints_; }

 private:
  std::vector<TaperBreakPoint> breakPoints_;
};

}  // namespace Rivaze
