/*
 * Maps a control position to an integer parameter value and back, through break points kept sorted
 * by position. Between two neighbouring break points the value holds at the lower point across
 * half its detent, rises in a straight line, then holds at the upper point across half the upper
 * detent. A coarseness factor scales those detent halves, but only on the way from position to
 * value. Reading a message rebuilds the list through AddBreakPoint, so the message's order of
 * break points need not be sorted.
 */
#include "model/PiecewiseLinearParameterControlTaper.h"

#include <algorithm>
#include <cmath>

#include "Parameter/ControlTaper.pb.h"
#include "model/IntegerMath.h"

namespace Rivaze {

void PiecewiseLinearParameterControlTaper::WriteToMessage(
    RiraDarazireZirarir::ControlTaper& message) const {
  // Break points go out in position order, and the quantization settings are written after them.
  auto* curve = message.mutable_piecewise_linear();
  for (const auto& bp : breakPoints_) {
    auto* out = curve->add_break_point();
    out->set_control_position(bp.controlPosition);
    bp.value.WriteToMessage(*out->mutable_value());
    out->set_detent(bp.detent);
  }
  WriteQuantizationToMessage(message);
}

void PiecewiseLinearParameterControlTaper::ReadFromMessage(
    const RiraDarazireZirarir::ControlTaper& message) {
  // A message without a piecewise-linear part reads as the empty default and leaves no break
  // points.
  const auto& curve = message.has_piecewise_linear()
                          ? message.piecewise_linear()
                          : RiraDarazireZirarir::PiecewiseLinearControlTaper::default_instance();
  breakPoints_.clear();
  for (const auto& in : curve.break_point()) {
    TaperBreakPoint bp;
    bp.controlPosition = in.control_position();
    // A break point without a value in the message keeps a null value, which the interpolation
    // reads as 0.
    if (in.has_value()) bp.value.ReadFromMessage(in.value());
    bp.detent = in.detent();
    AddBreakPoint(bp);
  }
  ReadQuantizationFromMessage(message);
}

// lower_bound keeps the vector ascending by position, and the scans in both conversions rely on
// that order.
void PiecewiseLinearParameterControlTaper::AddBreakPoint(const TaperBreakPoint& breakPoint) {
  const auto it =
      std::lower_bound(breakPoints_.begin(), breakPoints_.end(), breakPoint.controlPosition,
                       [](const TaperBreakPoint& existing, float position) {
                         return existing.controlPosition < position;
                       });
  breakPoints_.insert(it, breakPoint);
}

ParameterValue PiecewiseLinearParameterControlTaper::ControlPositionToValue(
    float a, float c, TaperSegment* segment) const {
  TaperSegment unused;
  // A caller that wants no segment gets a local one, so the writes below need no null checks.
  TaperSegment& seg = segment != nullptr ? *segment : unused;
  seg = TaperSegment{};
  const std::size_t n = breakPoints_.size();
  // With fewer than two break points the result is int32 0 and an empty segment.
  if (n < 2) return ParameterValue::FromInt32(0);

  std::size_t i = 0;
  // NaN compares false, so a NaN position stays at index 0 and yields the first value.
  if (!std::isnan(a)) {
    while (i < n && breakPoints_[i].controlPosition < a) ++i;
  }
  // i is the first break point at or past the position; 0 or n means the position lies outside the
  // break points, and the nearer end's value holds.
  if (i == 0 || i == n) {
    const ParameterValue& value = breakPoints_[i == 0 ? 0 : n - 1].value;
    seg.lowValue = value;
    seg.highValue = value;
    return value;
  }

  const TaperBreakPoint& prev = breakPoints_[i - 1];
  const TaperBreakPoint& next = breakPoints_[i];
  // Example: positions 0 and 1, values 0 and 10, detents 0.2 and coarseness 1 give f = 0.1 and g =
  // 0.9.
  float f = prev.controlPosition + c * prev.detent * 0.5f;
  float g = next.controlPosition - c * next.detent * 0.5f;
  if (f > g) {
    // The detent zones overlap: they meet half way, inside the stretch.
    float m = (f + g) * 0.5f;
    // The clamp keeps the meeting point between the two break points.
    m = std::max(m, prev.controlPosition);
    m = std::min(m, next.controlPosition);
    f = g = m;
  }
  // Only int32 values take part in the stretch, and any other kind counts as 0. Widening to 64
  // bits keeps the sum and the difference below from overflowing.
  const std::int64_t prevInt = prev.value.GetInt32OrZero();
  const std::int64_t nextInt = next.value.GetInt32OrZero();
  // At the exact meeting point of touching or overlapping zones the value is the rounded mean, so
  // values 0 and 10 give 5.
  if (f == g && a == f) {
    const auto middle = ParameterValue::FromInt32(
        TruncateToInt32(std::roundf(static_cast<float>(prevInt + nextInt) * 0.5f)));
    seg.lowValue = middle;
    seg.highValue = middle;
    seg.lowPosition = f;
    seg.highPosition = f;
    return middle;
  }
  if (a <= f) {
    seg.lowValue = prev.value;
    seg.highValue = prev.value;
    seg.lowPosition = prev.controlPosition;
    seg.highPosition = f;
    return prev.value;
  }
  if (a >= g) {
    seg.lowValue = next.value;
    seg.highValue = next.value;
    seg.lowPosition = g;
    seg.highPosition = next.controlPosition;
    return next.value;
  }
  // With the example above, a = 0.5 gives 0.4 / 0.8 * 10 + 0 = 5.
  const float stretch =
      (a - f) / (g - f) * static_cast<float>(nextInt - prevInt) + static_cast<float>(prevInt);
  seg.lowValue = prev.value;
  seg.lowPosition = f;
  seg.highValue = next.value;
  seg.highPosition = g;
  return ParameterValue::FromInt32(TruncateToInt32(std::roundf(stretch)));
}

// Inverts the stretch with detents at full width, as the forward mapping does with coarseness 1.
// Example: values 0 and 10 at positions 0 and 1, detents 0.2: v = 5 gives 0.1 + 0.5 * 0.8 = 0.5.
float PiecewiseLinearParameterControlTaper::ValueToControlPosition(
    const ParameterValue& value) const {
  const std::size_t n = breakPoints_.size();
  if (n == 0) return 0.0f;
  const std::int32_t v = value.GetInt32OrZero();
  std::size_t i = 0;
  while (i < n && breakPoints_[i].value.GetInt32OrZero() < v) ++i;
  if (i == 0) return breakPoints_[0].controlPosition;
  if (i == n) return breakPoints_[n - 1].controlPosition;
  const TaperBreakPoint& next = breakPoints_[i];
  // An exact match returns the break point's own position, not the edge of its detent.
  if (next.value.GetInt32OrZero() == v) return next.controlPosition;
  const TaperBreakPoint& prev = breakPoints_[i - 1];
  const float lo = prev.controlPosition + prev.detent * 0.5f;
  const float hi = next.controlPosition - next.detent * 0.5f;
  const std::int64_t prevInt = prev.value.GetInt32OrZero();
  const std::int64_t nextInt = next.value.GetInt32OrZero();
  // prev's value is below v and next's is above it, so the divisor is never zero.
  return lo + static_cast<float>(v - prevInt) / static_cast<float>(nextInt - prevInt) * (hi - lo);
}

}  // namespace Rivaze
