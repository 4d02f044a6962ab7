// The display form of a path below an ancestor.

#include <gtest/gtest.h>

#include "client/DisplayPath.h"

namespace Rivaze::testing {
namespace {

TEST(DisplayPath, StepsBelowTheAncestorAsTheUserReadsThem) {
  struct Case {
    const char* full;
    const char* ancestor;
    const char* shown;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"|Current Performance|Object|Tracks|0|Object|Program", "|Current Performance",
            "Tracks: 1: Program"},
           {"|A|Object|List|12|Filter Matrix|Cutoff", "|A", "List: 13: Cutoff"},
           // The root's path ends in its separator: no letter of the first step is lost.
           {"|Velorin|Set List", "|", "Velorin: Set List"},
           // Empty steps stay and count as index 0.
           {"|A||x", "|A", "1: x"},
           {"|A|x|", "|A", "x: 1"},
           {"|A|007|99|99999999999999999999", "|A", "8: 100: 100000000000000000000"},
           // Steps that only enter what a slot holds are never shown.
           {"|A|Object|Filter Matrix", "|A", ""},
           {"|A|Objects|filter matrix|1a", "|A", "Objects: filter matrix: 1a"},
           {"|A", "|A", ""},
           {"|A", "|A|B", ""},
       }) {
    EXPECT_EQ(DisplayPath(c.full, c.ancestor), c.shown) << c.full << " below " << c.ancestor;
  }
}

}  // namespace
}  // namespace Rivaze::testing
