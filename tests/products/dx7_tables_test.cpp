#include "products/Dx7Tables.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Rivaze::Velorin::Dx7 {
namespace {

// The tables were measured, but several follow a stated formula; a mistyped
// entry shows up as a break from it or from the table's direction.

TEST(Dx7Tables, EntriesFollowTheirFormulas) {
  for (int k = 20; k < 100; ++k) {
    EXPECT_FLOAT_EQ(kOperatorAmplitude[k], static_cast<float>(std::pow(2.0, (k - 99) / 8.0)))
        << "amplitude " << k;
  }
  for (int k = 18; k <= 85; ++k) {
    EXPECT_FLOAT_EQ(kPitchEgLevel[k], (k - 50) * 0.375f) << "pitch EG level " << k;
  }
  for (int k = 0; k < 15; ++k) {
    EXPECT_FLOAT_EQ(kFixedDetuneRatio[k], static_cast<float>(std::pow(2.0, (k - 7) / 1200.0)));
  }
  for (int k = 1; k < 8; ++k) EXPECT_FLOAT_EQ(kFeedbackAmount[k], std::ldexp(1.0f, k - 8));
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(kRateScalingOffset[k], static_cast<int>(std::nearbyint(k * 2.516)));
  }
  for (int a = 0; a < 32; ++a) {
    int carriers = 0;
    for (int op = 0; op < 6; ++op) carriers += IsCarrier(a, op);
    EXPECT_FLOAT_EQ(kCarrierGain[a], 1.0f / carriers) << "algorithm " << a + 1;
    EXPECT_TRUE(IsCarrier(a, 0)) << "operator 1 is a carrier of every algorithm";
  }
  EXPECT_EQ(kCarrierMask[31], 63);  // algorithm 32: all six
}

TEST(Dx7Tables, TablesRunOneWay) {
  auto rising = [](const auto& table, bool strictly) {
    for (std::size_t k = 1; k < table.size(); ++k) {
      if (strictly ? !(table[k] > table[k - 1]) : table[k] < table[k - 1]) return k;
    }
    return std::size_t{0};
  };
  auto falling = [](const auto& table) {
    for (std::size_t k = 1; k < table.size(); ++k) {
      if (table[k] > table[k - 1]) return k;
    }
    return std::size_t{0};
  };
  EXPECT_EQ(rising(kEgLevelRise, false), 0u);
  EXPECT_EQ(rising(kEgLevelFall, true), 0u);
  EXPECT_EQ(rising(kOperatorAmplitude, true), 0u);
  EXPECT_EQ(rising(kFixedFineRatio, true), 0u);
  EXPECT_EQ(rising(kPitchEgLevel, true), 0u);
  EXPECT_EQ(rising(kLfoSpeedIndex, false), 0u);
  EXPECT_EQ(rising(kLfoSpeedHz, true), 0u);
  EXPECT_EQ(falling(kEgRateRise), 0u);
  EXPECT_EQ(falling(kEgRateFall), 0u);
  EXPECT_EQ(falling(kPitchEgRate), 0u);
  // Entries kept although they leave the curve.
  EXPECT_FLOAT_EQ(kFixedFineRatio[44], 2.716f);
  EXPECT_FLOAT_EQ(kPitchEgLevel[99], 47.624065f);
  EXPECT_FLOAT_EQ(kLfoSpeedHz[100], 32.0f);
}

// The two checks above let a mistyped entry through when it keeps the table's
// direction (0.612 for 0.621, say). Each table is therefore pinned to two
// numbers worked out from its entries as given, in single precision and in
// index order: their sum and their index-weighted sum, both added in double.
// Any changed, lost or swapped entry moves one of them.
struct TableFingerprint {
  std::size_t size;
  double sum;
  double weighted_sum;
};

template <class Entry, std::size_t N>
TableFingerprint Fingerprint(const std::array<Entry, N>& table) {
  TableFingerprint print{N, 0.0, 0.0};
  for (std::size_t k = 0; k < N; ++k) {
    const auto entry = static_cast<double>(table[k]);
    print.sum += entry;
    print.weighted_sum += static_cast<double>(k + 1) * entry;
  }
  return print;
}

TEST(Dx7Tables, EveryEntryAsGiven) {
  struct Case {
    const char* table;
    TableFingerprint actual;
    TableFingerprint expected;
  };
  // clang-format off
  const Case cases[] = {
      {"kPitchEgLevel", Fingerprint(kPitchEgLevel), {100, -29.220221519470215, 43719.76767539978}},
      {"kPitchEgRate", Fingerprint(kPitchEgRate), {100, 572.3439996987581, 9977.411011695862}},
      {"kLfoSpeedIndex", Fingerprint(kLfoSpeedIndex), {100, 7502.0, 445955.0}},
      {"kLfoSpeedHz", Fingerprint(kLfoSpeedHz), {101, 452.1192618915811, 36032.999767090194}},
      {"kCarrierMask", Fingerprint(kCarrierMask), {32, 522.0, 11412.0}},
      {"kEgLevelRise", Fingerprint(kEgLevelRise), {100, 24.460335018928163, 1980.5057875916245}},
      {"kEgRateRise", Fingerprint(kEgRateRise), {100, 393.32661231659586, 3767.9586716432823}},
      {"kEgLevelFall", Fingerprint(kEgLevelFall), {100, 58.2400547595862, 3681.5935339084062}},
      {"kEgRateFall", Fingerprint(kEgRateFall), {100, 3125.873855669517, 30259.843197594397}},
      {"kOperatorAmplitude", Fingerprint(kOperatorAmplitude), {100, 12.043354877854654, 1071.7449969701338}},
      {"kFixedFineRatio", Fingerprint(kFixedFineRatio), {100, 386.3480008840561, 26342.285083174706}},
      {"kPitchModSensitivity", Fingerprint(kPitchModSensitivity), {8, 28.150000005960464, 190.0500003695488}},
      {"kFeedbackAmount", Fingerprint(kFeedbackAmount), {8, 0.9921875, 7.0}},
      {"kVelocityIntensity", Fingerprint(kVelocityIntensity), {8, 382.0, 2202.0}},
      {"kFixedBase", Fingerprint(kFixedBase), {4, 1111.0, 4321.0}},
      {"kFixedDetuneRatio", Fingerprint(kFixedDetuneRatio), {15, 15.00004667043686, 120.1621081829071}},
      {"kRateScalingOffset", Fingerprint(kRateScalingOffset), {8, 72.0, 430.0}},
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_EQ(c.actual.size, c.expected.size) << c.table;
    EXPECT_EQ(c.actual.sum, c.expected.sum) << c.table;
    EXPECT_EQ(c.actual.weighted_sum, c.expected.weighted_sum) << c.table;
  }
}

}  // namespace
}  // namespace Rivaze::Velorin::Dx7
