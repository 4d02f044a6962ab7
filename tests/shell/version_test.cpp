/*
 * Tables of cases pin down two ways of reading versions. IsNewerVersion is true only for a
 * well-formed dotted version numerically greater than the current one. The firmware check splits a
 * version into the leading numbers of its dot-separated parts and accepts exactly three parts not
 * older than a minimum.
 */
#include <gtest/gtest.h>

#include "shell/FirmwareCheck.h"
#include "shell/VersionCompare.h"

namespace Rivaze::Common {
namespace {

TEST(VersionCompareTest, NewerIsDecidedNumberByNumber) {
  const struct {
    const char* candidate;
    const char* current;
    bool newer;
  } cases[] = {
      {"1.10.0", "1.9.0", true},
      {"1.9.0", "1.10.0", false},
      {"1.3.1", "1.3.0", true},
      {"1.3.0", "1.3.0", false},
      {"1.3", "1.3.0", false},
      {"1.3.0.1", "1.3.0", true},
      {"2.0", "1.99.99", true},
      {"01.3.0", "1.3.0", false},
      {"1.3.0", "1.3.1", false},
      // Not versions: never newer.
      {"1.4.0b", "1.3.0", false},
      {"", "1.3.0", false},
      {"1..4", "1.3.0", false},
      {"1.4.", "1.3.0", false},
      {"v1.4", "1.3.0", false},
      {"99999999999.0", "1.3.0", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsNewerVersion(c.candidate, c.current), c.newer)
        << c.candidate << " vs " << c.current;
}

// Two or four parts fail on their count alone, even when the numbers are high enough.
TEST(FirmwareCheckTest, ThreeNumbersNotOlderThanTheMinimum) {
  const struct {
    const char* version;
    bool supported;
  } cases[] = {
      {"1.0.3", true},  {"1.0.10", true}, {"2.0.0", true},  {"1.1.0", true},
      {"1.0.2", false}, {"0.9.9", false}, {"1.0", false},   {"1.0.3.1", false},
      {"", false},      {"1.0.x", false}, {"1.0.3b", true},  // parts count by their leading digits
  };
  for (const auto& c : cases)
    EXPECT_EQ(FirmwareIsSupported(c.version, "1.0.3"), c.supported) << c.version;
}

// A part without leading digits gives 0, and a number too large for an int stops at 2147483647.
TEST(FirmwareCheckTest, EveryDotSeparatedPartGivesItsLeadingNumber) {
  const struct {
    const char* version;
    std::vector<int> numbers;
  } cases[] = {
      {"", {0}},  // no number at all is old firmware, not no version
      {"1.0.3", {1, 0, 3}},
      {"3", {3}},
      {"2.4.0b7", {2, 4, 0}},
      {"1..2", {1, 0, 2}},
      {"1.", {1, 0}},
      {".5", {0, 5}},
      {"x.y", {0, 0}},
      {"99999999999999.1", {2147483647, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(FirmwareVersionNumbers(c.version), c.numbers) << c.version;
}

// With an empty minimum only the three-part rule is left.
TEST(FirmwareCheckTest, AnEmptyMinimumAcceptsAnyThreePartVersion) {
  EXPECT_TRUE(FirmwareIsSupported("0.0.0", ""));
  EXPECT_FALSE(FirmwareIsSupported("0.0", ""));
}

}  // namespace
}  // namespace Rivaze::Common
