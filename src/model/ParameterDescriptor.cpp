/*
 * Maps a parameter's integer range to control positions from 0 to 1 and back. There are three
 * strategies, tried in order: a control taper, the list of enumerated valid values, and a plain
 * linear spread of min..max. ControlPositionToValue can also snap its result to a coarse step
 * scaled to how many values one unit of travel spans. The file also writes the descriptor to its
 * protobuf message, calls its listeners, and provides the dummy descriptor.
 */
#include "model/ParameterDescriptor.h"

#include <algorithm>
#include <cmath>

#include "Parameter/ParameterDescriptor.pb.h"
#include "model/IntegerMath.h"
#include "model/ParameterControlTaper.h"
#include "model/ParameterStorageConverter.h"

namespace Rivaze {

ParameterDescriptor::~ParameterDescriptor() {
  // Listeners are told while the descriptor is still whole, so they can drop their pointers to it.
  listeners_.ForEach([this](Listener* listener) { listener->OnDescriptorDeleted(this); });
}

ParameterValue ParameterDescriptor::GetMinimum() const {
  return ParameterValue::FromInt32(GetMinimumInt());
}

ParameterValue ParameterDescriptor::GetMaximum() const {
  return ParameterValue::FromInt32(GetMaximumInt());
}

bool ParameterDescriptor::GetValidValues(std::vector<ParameterValue>& values) const {
  values.clear();
  const std::int64_t min = GetMinimumInt();
  const std::int64_t max = GetMaximumInt();
  // The span is formed in 64 bits so that extreme min/max cannot overflow. Too many values returns
  // false with an empty vector.
  if (max - min + 1 > kMaximumEnumeratedValues) return false;
  for (std::int64_t i = min; i <= max; ++i) {
    const auto candidate = ParameterValue::FromInt32(static_cast<std::int32_t>(i));
    if (IsValidValue(candidate)) values.push_back(candidate);
  }
  return true;
}

void ParameterDescriptor::BuildValidValueList() {
  validValueList_.clear();
  const std::int64_t min = GetMinimumInt();
  const std::int64_t max = GetMaximumInt();
  // An empty or oversized range leaves the list empty, and position mapping then falls back to the
  // linear spread. Entries are pushed in ascending order, which the lower_bound in
  // ValueToControlPosition relies on.
  if (max < min || max - min + 1 > kMaximumEnumeratedValues) return;
  validValueList_.reserve(static_cast<std::size_t>(max - min + 1));
  for (std::int64_t i = min; i <= max; ++i) {
    if (IsValidValue(ParameterValue::FromInt32(static_cast<std::int32_t>(i)))) {
      validValueList_.push_back(static_cast<std::int32_t>(i));
    }
  }
}

std::int32_t ParameterDescriptor::GetCoarseStep(float span) const {
  // A span of 1 or less, or NaN, gives 1. Otherwise the result is a power of ten times 1, 5 or 10.
  // For example, 37 gives base 10 and ratio 3.7, so 50; 120 gives base 100 and ratio 1.2, so 500;
  // 8 gives base 1 and ratio 8, so 10.
  if (!(span > 1.0f)) return 1;
  const float base = std::pow(10.0f, std::trunc(std::log10(span)));
  const float ratio = span / base;
  const float step = ratio <= 1.0f ? base : (ratio <= 5.0f ? base * 5.0f : base * 10.0f);
  return TruncateToInt32(step);
}

ParameterValue ParameterDescriptor::AddRelativeSteps(const ParameterValue& value,
                                                     std::int32_t steps, bool useStepSize) const {
  const std::int64_t current = value.GetInt32OrZero();
  if (!useStepSize) return ParameterValue::FromInt32(SaturateToInt32(current + steps));
  const std::int32_t stepSize = GetStepSize();
  const std::int64_t count = std::int64_t{GetMaximumInt()} - GetMinimumInt() + 1;
  // Ranges of 250 or more values with unit step size move by travel instead, 0.004 per step.
  // ControlPositionToValue clamps the position and quantizes it with coarseness 1.
  if (stepSize == 1 && count >= 250) {
    // Large ranges step by 1/250 of the control's travel.
    const float position = ValueToControlPosition(value) + static_cast<float>(steps) * 0.004f;
    return ControlPositionToValue(position, true, 1.0f);
  }
  return ParameterValue::FromInt32(SaturateToInt32(current + std::int64_t{steps} * stepSize));
}

ParameterValue ParameterDescriptor::ControlPositionToValue(float position, bool quantize,
                                                           float coarseness) const {
  const std::int32_t min = GetMinimumInt();
  const std::int32_t max = GetMaximumInt();
  // NaN becomes 0, and any other position is clamped to 0..1.
  float p = std::isnan(position) ? 0.0f : std::clamp(position, 0.0f, 1.0f);

  TaperSegment segment;
  ParameterValue result;
  const std::shared_ptr<const ParameterControlTaper> taper = GetControlTaper();
  if (taper != nullptr) {
    result = taper->ControlPositionToValue(p, coarseness, &segment);
  } else if (!validValueList_.empty()) {
    const std::size_t n = validValueList_.size();
    std::size_t index = 0;
    if (n > 1) {
      // The list is cut into n equal bins. For example, n = 4 and p = 0.6 gives bin 2; p = 1 gives
      // bin 4, which is capped at 3.
      const auto bin = static_cast<std::size_t>(static_cast<float>(n) * p);
      index = std::min(n - 1, bin);
    }
    result = ParameterValue::FromInt32(validValueList_[index]);
  } else {
    const std::int64_t span = std::int64_t{max} - min;
    const std::int64_t n = span + 1;
    std::int64_t e = 0;
    // Here min 0, max 9 and p = 0.55 gives 5.5, truncated to 5; p = 1 gives 10, capped at the span
    // 9.
    if (n > 1) e = std::min(span, TruncateToInt64(static_cast<float>(n) * p));
    result = ParameterValue::FromInt32(SaturateToInt32(min + e));
    segment.lowValue = ParameterValue::FromInt32(min);
    segment.lowPosition = 0.0f;
    segment.highValue = ParameterValue::FromInt32(max);
    segment.highPosition = 1.0f;
  }

  // Snapping is skipped when it was not asked for, and whenever the enumerated list is in use,
  // even if a taper is also present.
  if (!quantize || !validValueList_.empty()) return result;

  const std::int64_t low = segment.lowValue.GetInt32OrZero();
  const std::int64_t high = segment.highValue.GetInt32OrZero();
  const float width = segment.highPosition - segment.lowPosition;
  const float slope = width == 0.0f ? 0.0f : std::fabs(static_cast<float>(high - low) / width);
  // This is the number of values per unit of travel, scaled by coarseness over 1001. For example,
  // a linear range 0..10000 at coarseness 1 gives about 9.99, which GetCoarseStep turns into 10.
  const float resolution = coarseness * slope * (1.0f / 1001.0f);
  std::int64_t step;
  if (taper != nullptr && taper->HasQuantizationSteps()) {
    step = taper->GetQuantizationStep(TruncateToInt32(resolution));
  } else {
    step = GetCoarseStep(resolution);
  }
  // Segment end values are kept exact. Snapping with step 10 turns 1234 into 1230, and -1235 into
  // -1240 because % truncates toward zero. The result is then clamped into the segment.
  if (step > 1 && result != segment.lowValue && result != segment.highValue) {
    const std::int64_t t = result.GetInt32OrZero();
    std::int64_t half = step / 2;
    if (t < 0) half = -half;
    const std::int64_t w =
        (t + half) - ((t + half) % step);  // nearest multiple, halves away from zero
    result = ParameterValue::FromInt32(SaturateToInt32(std::min(std::max(w, low), high)));
  }
  return result;
}

float ParameterDescriptor::ValueToControlPosition(const ParameterValue& value) const {
  const std::int32_t min = GetMinimumInt();
  const std::int32_t max = GetMaximumInt();
  // The value is clamped into min..max first. With the list, a value between two entries takes the
  // position of the next higher entry.
  const std::int32_t v = std::min(std::max(value.GetInt32OrZero(), min), max);
  if (const auto taper = GetControlTaper()) {
    return taper->ValueToControlPosition(ParameterValue::FromInt32(v));
  }
  if (!validValueList_.empty()) {
    const std::size_t n = validValueList_.size();
    if (n <= 1) return 0.0f;
    const auto k = static_cast<std::size_t>(
        std::lower_bound(validValueList_.begin(), validValueList_.end(), v) -
        validValueList_.begin());
    return static_cast<float>(std::min(k, n - 1)) / static_cast<float>(n - 1);
  }
  const std::int64_t n = std::int64_t{max} - min + 1;
  if (n <= 1) return 0.0f;
  return static_cast<float>(std::int64_t{v} - min) / static_cast<float>(n - 1);
}

void ParameterDescriptor::WriteToMessage(RiraDarazireZirarir::ParameterDescriptor& message) const {
  // The minimum, maximum, flags and type are always written. Name, unit text and maximum text
  // length are written only when they are set.
  if (name_[0] != 0) message.set_name(name_);
  GetMinimum().WriteToMessage(*message.mutable_min_value());
  GetMaximum().WriteToMessage(*message.mutable_max_value());
  message.set_can_modulate(CanModulate());
  message.set_allow_undo(AllowsUndo());
  message.set_type(static_cast<RiraDarazireZirarir::ParameterDescriptor::Type>(
      ParameterTypeStorageConverter::MessageValueOf(GetParameterType())));
  const std::string unit = GetUnitText();
  if (!unit.empty()) message.set_unit_text(unit);
  if (GetMaxTextLength() != 0) message.set_max_text_length(GetMaxTextLength());
  if (const auto taper = GetControlTaper()) taper->WriteToMessage(*message.mutable_control_taper());
  const std::int32_t groups = GetNumValueGroups();
  for (std::int32_t i = 0; i < groups; ++i) message.add_value_group_name(GetValueGroupName(i));
}

// Each listener receives this descriptor together with itself.
void ParameterDescriptor::NotifyListeners(const ListenerCallback& callback) {
  listeners_.ForEach([&](Listener* listener) { callback(listener, this); });
}

ParameterValue DummyParameterDescriptor::ConvertTextToValue(const std::string& text) const {
  // v starts at 0, which stays the result if ParseDecimalInt32 leaves it untouched.
  std::int32_t v = 0;
  ParseDecimalInt32(text.c_str(), &v);
  return ParameterValue::FromInt32(v);
}

DummyParameterDescriptor& DummyParameterDescriptor::GetInstance() {
  // The function-local static is initialized exactly once, even when the first calls come
  // concurrently.
  static DummyParameterDescriptor* instance =
      new DummyParameterDescriptor;  // lives for the whole process
  return *instance;
}

}  // namespace Rivaze
