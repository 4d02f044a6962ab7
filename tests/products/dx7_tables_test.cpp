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

}  // namespace
}  // namespace Rivaze::Velorin::Dx7
