/*
 * Exercises parameter descriptors, control tapers and storage converters through gtest cases.
 * RangeDescriptor is a DummyParameterDescriptor with a fixed integer range, an optional taper and
 * an optional even-only validity rule. With it each case can drive the base class's
 * position-to-value mapping, quantisation, relative steps and valid-value enumeration. The taper
 * cases build a three-breakpoint PiecewiseLinearParameterControlTaper, map positions both ways,
 * and round-trip it through a RiraDarazireZirarir::ControlTaper message. The storage cases read
 * and write RiraDarazireZirarir::ParameterDescriptor messages and check the type converter's
 * table.
 */
#include "model/ParameterDescriptor.h"

#include <limits>

#include <gtest/gtest.h>

#include "Parameter/ParameterDescriptor.pb.h"
#include "model/ParameterDescriptorStorage.h"
#include "model/ParameterStorageConverter.h"
#include "model/PiecewiseLinearParameterControlTaper.h"

namespace Rivaze {
namespace {

using PV = ParameterValue;

// Overrides only what the cases need: the range bounds, the taper (null unless a case sets it) and
// validity, which rejects odd values once evenOnly is set.
class RangeDescriptor : public DummyParameterDescriptor {
 public:
  RangeDescriptor(std::int32_t min, std::int32_t max) : min_(min), max_(max) {}
  std::int32_t GetMinimumInt() const override { return min_; }
  std::int32_t GetMaximumInt() const override { return max_; }
  std::shared_ptr<const ParameterControlTaper> GetControlTaper() const override { return taper; }
  bool IsValidValue(const PV& v) const override { return !evenOnly || v.ToInt32() % 2 == 0; }

  // Left null, the base mapping runs linearly across the range, as LinearRange expects.
  std::shared_ptr<const ParameterControlTaper> taper;
  bool evenOnly = false;

 private:
  std::int32_t min_, max_;
};

TEST(DescriptorMapping, LinearRange) {
  RangeDescriptor d(0, 127);
  struct Case {
    float position;
    std::int32_t value;
  };
  // Positions map to value bins: 128 values, so 0.5 × 128 = 64; 1.0 lands past the last bin and is
  // held at 127, positions outside 0 to 1 clamp to the ends, and NaN reads as the minimum.
  for (const Case c : {Case{0.0f, 0}, Case{0.5f, 64}, Case{1.0f, 127}, Case{-0.3f, 0},
                       Case{1.7f, 127}, Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
    EXPECT_EQ(d.ControlPositionToValue(c.position, false, 1.0f).ToInt32(), c.value) << c.position;
  }
  EXPECT_FLOAT_EQ(d.ValueToControlPosition(PV::FromInt32(127)), 1.0f);
  EXPECT_FLOAT_EQ(d.ValueToControlPosition(PV::FromInt32(0)), 0.0f);
  EXPECT_FLOAT_EQ(d.ValueToControlPosition(PV::FromInt32(500)), 1.0f) << "clamped to the range";
  // Every value must survive a round trip through its control position, so the position a value
  // maps to must fall back inside that value's bin.
  for (std::int32_t v = 0; v <= 127; ++v) {
    EXPECT_EQ(
        d.ControlPositionToValue(d.ValueToControlPosition(PV::FromInt32(v)), false, 1.0f).ToInt32(),
        v);
  }

  // A one-value range maps any position to that value and the value to position 0.
  RangeDescriptor single(5, 5);
  EXPECT_EQ(single.ControlPositionToValue(0.7f, true, 1.0f).ToInt32(), 5);
  EXPECT_FLOAT_EQ(single.ValueToControlPosition(PV::FromInt32(5)), 0.0f);

  // The whole int32 range: span and bin count do not overflow.
  RangeDescriptor whole(std::numeric_limits<std::int32_t>::min(),
                        std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(whole.ControlPositionToValue(1.0f, false, 1.0f).ToInt32(),
            std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(whole.ControlPositionToValue(0.0f, true, 1.0f).ToInt32(),
            std::numeric_limits<std::int32_t>::min());
  EXPECT_FLOAT_EQ(
      whole.ValueToControlPosition(PV::FromInt32(std::numeric_limits<std::int32_t>::max())), 1.0f);
}

TEST(DescriptorMapping, ValidValueList) {
  RangeDescriptor d(0, 10);
  d.SetValidValueList({2, 5, 9});
  // With a valid-value list, positions index the list instead of the range: 0.4 falls on the
  // second of three entries and 0.99 and 1.0 on the last.
  for (const auto& [position, value] : {std::pair{0.0f, 2}, {0.4f, 5}, {0.99f, 9}, {1.0f, 9}}) {
    EXPECT_EQ(d.ControlPositionToValue(position, true, 1.0f).ToInt32(), value) << position;
  }
  // 6 is not in the list and maps to 1.0, while 1, below every entry, maps to 0.0.
  EXPECT_FLOAT_EQ(d.ValueToControlPosition(PV::FromInt32(6)), 1.0f);
  EXPECT_FLOAT_EQ(d.ValueToControlPosition(PV::FromInt32(1)), 0.0f);
}

TEST(DescriptorMapping, Quantisation) {
  RangeDescriptor d(0, 20000);
  // Positions whose raw value lands on 12,374 and 12,375.
  const float a = (12374.0f + 0.5f) / 20001.0f;
  const float b = (12375.0f + 0.5f) / 20001.0f;
  ASSERT_EQ(d.ControlPositionToValue(a, false, 1.0f).ToInt32(), 12374);
  ASSERT_EQ(d.ControlPositionToValue(b, false, 1.0f).ToInt32(), 12375);
  // Quantised, the values round to a multiple of 50: 12374 is below the half-way point 12375 and
  // falls to 12350, while 12375 rises to 12400; the range ends stay exact.
  EXPECT_EQ(d.ControlPositionToValue(a, true, 1.0f).ToInt32(), 12350);
  EXPECT_EQ(d.ControlPositionToValue(b, true, 1.0f).ToInt32(), 12400);
  EXPECT_EQ(d.ControlPositionToValue(0.0f, true, 1.0f).ToInt32(), 0);
  EXPECT_EQ(d.ControlPositionToValue(1.0f, true, 1.0f).ToInt32(), 20000);

  RangeDescriptor negative(-20000, 0);
  // 20000 − 12375 + 0.5 is the bin centre of −12375 in a range starting at −20000; rounded to 50
  // it goes to −12400, not −12350.
  const float c = (20000.0f - 12375.0f + 0.5f) / 20001.0f;  // raw -12375
  EXPECT_EQ(negative.ControlPositionToValue(c, true, 1.0f).ToInt32(), -12400)
      << "halves away from zero";

  // With a valid-value list the listed entry comes back as is, even though 12374 is no multiple of
  // the step.
  d.SetValidValueList({0, 12374, 20000});
  EXPECT_EQ(d.ControlPositionToValue(0.5f, true, 1.0f).ToInt32(), 12374)
      << "never with a valid-value list";
}

TEST(DescriptorMapping, CoarseStep) {
  const RangeDescriptor d(0, 1);
  // The pairs fix the ladder: spans up to 1 give 1, anything just above 1 up to 2 gives 5, 19.98
  // gives 50, 100 gives 100, 150 gives 500 and 600 gives 1000.
  for (const auto& [span, step] : {std::pair{1.0f, 1},
                                   {1.0001f, 5},
                                   {1.5f, 5},
                                   {2.0f, 5},
                                   {19.98f, 50},
                                   {100.0f, 100},
                                   {150.0f, 500},
                                   {600.0f, 1000},
                                   {0.5f, 1}}) {
    EXPECT_EQ(d.GetCoarseStep(span), step) << span;
  }
  // A NaN span falls back to a step of 1.
  EXPECT_EQ(d.GetCoarseStep(std::numeric_limits<float>::quiet_NaN()), 1);
  EXPECT_EQ(d.GetCoarseStep(1e30f), std::numeric_limits<std::int32_t>::max()) << "saturates";
}

TEST(DescriptorMapping, RelativeSteps) {
  RangeDescriptor small(0, 248);  // 249 values
  // Up to 249 values a step is one value and the result may leave the range (248 + 3 = 251); at
  // 250 values steps move the control position and the result is clamped to the maximum.
  EXPECT_EQ(small.AddRelativeSteps(PV::FromInt32(248), 3, true).ToInt32(), 251)
      << "whole steps, unclamped";
  RangeDescriptor large(0, 249);  // 250 values
  EXPECT_EQ(large.AddRelativeSteps(PV::FromInt32(249), 3, true).ToInt32(), 249)
      << "by position, clamped";
  EXPECT_EQ(large.AddRelativeSteps(PV::FromInt32(100), 1, true).ToInt32(), 101);
  EXPECT_EQ(large.AddRelativeSteps(PV::FromInt32(100), -7, false).ToInt32(), 93);
  // Adding one step to INT32_MAX stays at INT32_MAX instead of overflowing.
  EXPECT_EQ(
      large.AddRelativeSteps(PV::FromInt32(std::numeric_limits<std::int32_t>::max()), 1, false)
          .ToInt32(),
      std::numeric_limits<std::int32_t>::max());
}

TEST(DescriptorValidValues, EnumeratesAndRefusesHugeRanges) {
  // From −3 to 4, evenOnly keeps −2, 0, 2 and 4, in ascending order.
  RangeDescriptor d(-3, 4);
  d.evenOnly = true;
  std::vector<PV> values;
  ASSERT_TRUE(d.GetValidValues(values));
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(values.front().ToInt32(), -2);
  EXPECT_EQ(values.back().ToInt32(), 4);

  // A range of about 2^31 values is refused: GetValidValues returns false with the vector emptied,
  // though it still held four values, and BuildValidValueList builds nothing.
  RangeDescriptor huge(0, std::numeric_limits<std::int32_t>::max());
  EXPECT_FALSE(huge.GetValidValues(values));
  EXPECT_TRUE(values.empty());
  huge.BuildValidValueList();
  EXPECT_TRUE(huge.GetValidValueList().empty());
}

// Counts notifications; with removeSelf it unregisters itself from inside its own change callback.
class CountingListener : public ParameterDescriptor::Listener {
 public:
  void OnDescriptorChanged(ParameterDescriptor* d) override {
    ++changed;
    if (removeSelf) d->RemoveListener(this);
  }
  void OnDescriptorDeleted(ParameterDescriptor*) override { ++deleted; }
  int changed = 0;
  int deleted = 0;
  bool removeSelf = false;
};

TEST(DescriptorListeners, NotifyAndDestroy) {
  CountingListener stays, leaves;
  leaves.removeSelf = true;
  {
    RangeDescriptor d(0, 1);
    d.AddListener(&leaves);
    d.AddListener(&stays);
    // The second add of stays is ignored, so two notifies give it 2 changes, not 4.
    d.AddListener(&stays);
    // NotifyListeners takes a callable that receives each listener and the descriptor.
    auto changed = [](ParameterDescriptor::Listener* l, ParameterDescriptor* self) {
      l->OnDescriptorChanged(self);
    };
    d.NotifyListeners(changed);
    d.NotifyListeners(changed);
    EXPECT_EQ(leaves.changed, 1);
    EXPECT_EQ(stays.changed, 2);
  }
  // Destroying d at the end of the block sends the deleted notice once to stays and never to
  // leaves, which had already removed itself.
  EXPECT_EQ(stays.deleted, 1);
  EXPECT_EQ(leaves.deleted, 0);
}

std::shared_ptr<PiecewiseLinearParameterControlTaper> MakeTaper() {
  auto taper = std::make_shared<PiecewiseLinearParameterControlTaper>();
  // Added out of order: the taper keeps them sorted by position.
  taper->AddBreakPoint({1.0f, PV::FromInt32(1000), 0.0f});
  // The third field sets each breakpoint's detent zone: 0.1 at positions 0 and 0.5, none at 1.0.
  taper->AddBreakPoint({0.0f, PV::FromInt32(0), 0.1f});
  taper->AddBreakPoint({0.5f, PV::FromInt32(100), 0.1f});
  return taper;
}

TEST(ControlTaper, PositionsToValues) {
  const auto taper = MakeTaper();
  struct Case {
    float position, coarseness;
    std::int32_t value;
  };
  // Each 0.1 detent holds its value over 0.05 on either side, so 0 to 100 spans 0.05 to 0.45 (0.25
  // gives 50) and 100 to 1000 spans 0.55 to 1.0 at a slope of 2000, so 0.75 gives 100 + 0.2 × 2000
  // = 500.
  const Case cases[] = {
      {0.03f, 1, 0},
      {0.25f, 1, 50},
      {0.47f, 1, 100},
      {0.75f, 1, 500},
      {1.0f, 1, 1000},
      {-0.2f, 1, 0},
      // At coarseness 10 the first two detent zones overlap and meet at 0.25.
      {0.2f, 10, 0},
      {0.25f, 10, 50},
      {0.3f, 10, 100},
      {0.5f, 10, 100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(taper->ControlPositionToValue(c.position, c.coarseness, nullptr).ToInt32(), c.value)
        << c.position << " at " << c.coarseness;
  }
  // The reverse mapping clamps: 2000 lies past the last breakpoint and gives 1.0, and −5 gives
  // 0.0.
  for (const auto& [value, position] :
       {std::pair{50, 0.25f}, {100, 0.5f}, {2000, 1.0f}, {-5, 0.0f}}) {
    EXPECT_FLOAT_EQ(taper->ValueToControlPosition(PV::FromInt32(value)), position) << value;
  }
  // A taper with a single breakpoint yields 0 at its own position, not the breakpoint's 7, and an
  // empty taper maps any value to position 0.
  PiecewiseLinearParameterControlTaper one;
  one.AddBreakPoint({0.5f, PV::FromInt32(7), 0.0f});
  EXPECT_EQ(one.ControlPositionToValue(0.5f, 1.0f, nullptr).ToInt32(), 0);
  EXPECT_FLOAT_EQ(PiecewiseLinearParameterControlTaper().ValueToControlPosition(PV::FromInt32(1)),
                  0.0f);
}

TEST(ControlTaper, QuantizationStepsAndMessages) {
  RiraDarazireZirarir::ControlTaper message;
  // Zero and negative steps are dropped and the repeated 10 merges, leaving {1, 10}.
  for (int step : {0, 10, -5, 10, 1}) message.add_quantization(step);
  PiecewiseLinearParameterControlTaper taper;
  taper.ReadQuantizationFromMessage(message);
  EXPECT_EQ(taper.GetQuantizationSteps(), (std::set<std::int32_t>{1, 10}));
  // The lookups fit picking the smallest stored step not below the argument, else the largest: 0
  // gives 1, 2 gives 10, 999 gives 10; with no steps the answer is 1.
  EXPECT_EQ(taper.GetQuantizationStep(0), 1);
  EXPECT_EQ(taper.GetQuantizationStep(2), 10);
  EXPECT_EQ(taper.GetQuantizationStep(999), 10);
  EXPECT_EQ(PiecewiseLinearParameterControlTaper().GetQuantizationStep(50), 1);

  const auto original = MakeTaper();
  original->AddQuantizationStep(25);
  RiraDarazireZirarir::ControlTaper written;
  original->WriteToMessage(written);
  // The round-tripped taper must map positions as the original does and keep the added step 25.
  const auto back = ParameterControlTaper::CreateFromMessage(written);
  ASSERT_NE(back, nullptr);
  for (float p : {0.1f, 0.25f, 0.8f}) {
    EXPECT_EQ(back->ControlPositionToValue(p, 1, nullptr).ToInt32(),
              original->ControlPositionToValue(p, 1, nullptr).ToInt32());
  }
  EXPECT_EQ(back->GetQuantizationStep(20), 25);
  // A default, empty message creates no taper.
  EXPECT_EQ(ParameterControlTaper::CreateFromMessage(RiraDarazireZirarir::ControlTaper()), nullptr);
}

TEST(ControlTaper, DescriptorQuantisesThroughTheTaper) {
  RangeDescriptor d(0, 1000);
  d.taper = MakeTaper();
  // Between 0.55 and 1.0 the slope is 900 / 0.45 = 2000, so r is about 2 and the step 5.
  EXPECT_EQ(d.ControlPositionToValue(0.75f, true, 1.0f).ToInt32(), 500);
  // The quantised value at 0.6 must be a multiple of 5 within half a step (2) of the raw one.
  const std::int32_t raw = d.ControlPositionToValue(0.6f, false, 1.0f).ToInt32();
  const std::int32_t quantised = d.ControlPositionToValue(0.6f, true, 1.0f).ToInt32();
  EXPECT_EQ(quantised % 5, 0);
  EXPECT_LE(std::abs(quantised - raw), 2);
}

TEST(DescriptorStorage, ReadAndWriteMessages) {
  RiraDarazireZirarir::ParameterDescriptor message;
  message.set_name("Cutoff");
  message.set_type(RiraDarazireZirarir::ParameterDescriptor::DATABASE_UUID_SELECTOR);
  message.mutable_min_value()->set_int_value(-64);
  message.mutable_max_value()->set_int_value(63);
  message.set_unit_text("Hz");
  message.set_allow_undo(true);
  message.add_value_group_name("Low");
  message.add_value_group_name("High");
  MakeTaper()->WriteToMessage(*message.mutable_control_taper());

  // Reading converts the message's type enum into ParameterDescriptor's type and keeps the taper
  // aside.
  ParameterDescriptorStorage storage;
  storage.ReadFromMessage(message);
  EXPECT_STREQ(storage.GetName(), "Cutoff");
  EXPECT_EQ(storage.GetParameterType(), ParameterDescriptor::DatabaseUuidSelector);
  EXPECT_EQ(storage.GetMinimumInt(), -64);
  EXPECT_EQ(storage.GetMaximumInt(), 63);
  // Value group names index from 0; indices past the end or negative give an empty string.
  EXPECT_EQ(storage.GetValueGroupName(1), "High");
  EXPECT_EQ(storage.GetValueGroupName(2), "");
  EXPECT_EQ(storage.GetValueGroupName(-1), "");
  EXPECT_EQ(storage.GetControlTaper(), nullptr) << "the stored taper is not handed out";
  ASSERT_NE(storage.GetStoredTaper(), nullptr);

  // A later digest without a taper keeps the stored one; unknown types read as NumericInt.
  RiraDarazireZirarir::ParameterDescriptor second;
  second.set_type(static_cast<RiraDarazireZirarir::ParameterDescriptor::Type>(42));
  storage.ReadFromMessage(second);
  EXPECT_NE(storage.GetStoredTaper(), nullptr);
  EXPECT_EQ(storage.GetParameterType(), ParameterDescriptor::NumericInt);
  // The second message has no minimum, so the stored minimum becomes null instead of keeping −64.
  EXPECT_TRUE(storage.GetMinimum().IsNull());

  // Reading the first message again restores its fields; the written copy then omits the taper and
  // leaves max_text_length at 0.
  storage.ReadFromMessage(message);
  RiraDarazireZirarir::ParameterDescriptor written;
  storage.WriteToMessage(written);
  EXPECT_EQ(written.name(), "Cutoff");
  EXPECT_EQ(written.type(), RiraDarazireZirarir::ParameterDescriptor::DATABASE_UUID_SELECTOR);
  EXPECT_EQ(written.max_value().int_value(), 63);
  EXPECT_EQ(written.value_group_name_size(), 2);
  EXPECT_FALSE(written.has_control_taper());
  EXPECT_EQ(written.max_text_length(), 0);
}

TEST(StorageConverters, TypeTable) {
  const auto& converter = ParameterTypeStorageConverter::GetInstance();
  struct Case {
    PV in;
    std::int32_t toStorage;
  };
  // The type converter swaps the storage numbers of 6, 7 and 8 and passes 3 unchanged; a float
  // input or a number outside the table becomes 0.
  for (const auto& c :
       {Case{PV::FromInt32(6), 8}, Case{PV::FromInt32(7), 6}, Case{PV::FromInt32(8), 7},
        Case{PV::FromInt32(3), 3}, Case{PV::FromFloat(6.0f), 0}, Case{PV::FromInt32(9), 0},
        Case{PV::FromInt32(-1), 0}}) {
    EXPECT_EQ(converter.ToStorage(nullptr, c.in).ToInt32(), c.toStorage) << c.in.ToText();
  }
  // FromStorage reverses the table, 8 back to 6, and an unknown stored number reads as 0.
  EXPECT_EQ(converter.FromStorage(nullptr, PV::FromInt32(8)).ToInt32(), 6);
  EXPECT_EQ(converter.FromStorage(nullptr, PV::FromInt32(42)).ToInt32(), 0);
  const PV text = PV::FromString("kept");
  // The generic converter returns a string value unchanged.
  EXPECT_FALSE(GenericParameterStorageConverter::GetInstance().ToStorage(nullptr, text) != text);
}

}  // namespace
}  // namespace Rivaze
