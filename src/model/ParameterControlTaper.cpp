/*
 * Holds a taper's quantization steps in a sorted set, copies them to and from the protobuf
 * message, and builds the concrete taper that a message names. A message's steps replace the whole
 * set.
 */
#include "model/ParameterControlTaper.h"

#include "Parameter/ControlTaper.pb.h"
#include "model/PiecewiseLinearParameterControlTaper.h"

namespace Rivaze {

std::int32_t ParameterControlTaper::GetQuantizationStep(std::int32_t resolution) const {
  if (quantizationSteps_.empty()) return 1;
  // The first step not below the resolution, else the largest. For example, with steps {1, 5, 10},
  // a resolution of 7 gives 10 and a resolution of 20 also gives 10.
  const auto it = quantizationSteps_.lower_bound(resolution);
  return it != quantizationSteps_.end() ? *it : *quantizationSteps_.rbegin();
}

void ParameterControlTaper::AddQuantizationStep(std::int32_t step) {
  if (step >= 1) quantizationSteps_.insert(step);
}

void ParameterControlTaper::WriteQuantizationToMessage(
    RiraDarazireZirarir::ControlTaper& message) const {
  for (const std::int32_t step : quantizationSteps_) message.add_quantization(step);
}

void ParameterControlTaper::ReadQuantizationFromMessage(
    const RiraDarazireZirarir::ControlTaper& message) {
  // Clearing first makes reading a replacement rather than a merge. Re-adding through
  // AddQuantizationStep drops any step below 1.
  quantizationSteps_.clear();
  for (const std::int32_t step : message.quantization()) AddQuantizationStep(step);
}

std::shared_ptr<ParameterControlTaper> ParameterControlTaper::CreateFromMessage(
    const RiraDarazireZirarir::ControlTaper& message) {
  // Only the piecewise-linear kind yields a taper; every other case returns null.
  if (message.taper_type_case() != RiraDarazireZirarir::ControlTaper::kPiecewiseLinear)
    return nullptr;
  auto taper = std::make_shared<PiecewiseLinearParameterControlTaper>();
  taper->ReadFromMessage(message);
  return taper;
}

}  // namespace Rivaze
