#include <gtest/gtest.h>

#include "shell/WindowPlacement.h"

namespace Rivaze::Common {
namespace {

// Saved states edited by hand are brought within reach before a window sees
// them; what the framework would not read anyway stays as it was.
TEST(WindowPlacementTest, SavedStatesAreFittedToTheWindowAndTheDisplays) {
  const juce::Point<int> minimum{800, 600};
  const juce::Point<int> largest{1920, 1200};
  const struct {
    const char* state;
    const char* fitted;
  } cases[] = {
      {"100 120 1000 700", "100 120 1000 700"},
      {"0 0 23200 23200", "0 0 1920 1200"},
      {"10 10 300 200", "10 10 800 600"},
      {"fs 0 0 99999999999 5", "fs 0 0 1920 600"},
      {"-99999999 4000000 900 650", "-1048576 1048576 900 650"},
      {"5 6 1000 700 frame 2 30 2 2", "5 6 1000 700 frame 2 30 2 2"},
      {"5 6 1000 700 frame 2 99999 -4 2", "5 6 1000 700 frame 2 1000 0 2"},
      {"", ""},
      {"1 2 3", "1 2 3"},
      {"garbage", "garbage"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FitWindowState(c.state, minimum, largest), juce::String(c.fitted)) << c.state;
}

TEST(WindowPlacementTest, TheCommonWindowComesBackBelowTheFrame) {
  const juce::Rectangle<int> area{0, 30, 1920, 1170};
  const juce::BorderSize<int> frame{28, 2, 4, 2};
  // On the usable area: unchanged, even when it reaches past it.
  EXPECT_EQ(MoveOntoUserArea({100, 100, 2500, 400}, area, frame),
            juce::Rectangle<int>(100, 100, 2500, 400));
  // Above it or beside it: to its left edge, lowered and shortened by the
  // frame's top and bottom.
  for (const juce::Rectangle<int> off :
       {juce::Rectangle<int>{100, 10, 500, 400}, juce::Rectangle<int>{-800, 300, 500, 400},
        juce::Rectangle<int>{5000, 4000, 500, 400}})
    EXPECT_EQ(MoveOntoUserArea(off, area, frame), juce::Rectangle<int>(0, 62, 500, 368))
        << off.toString();
}

TEST(WindowPlacementTest, TheLibrarianWindowComesBackOntoTheNearestDisplay) {
  const std::vector<juce::Rectangle<int>> areas{{0, 0, 1920, 1200}, {1920, 0, 1280, 1024}};
  const juce::BorderSize<int> frame{28, 2, 4, 2};
  EXPECT_EQ(PlaceOnDisplay({2000, 50, 800, 600}, areas, frame),
            juce::Rectangle<int>(2000, 50, 800, 600));
  EXPECT_EQ(PlaceOnDisplay({5000, 40, 1500, 1500}, areas, frame),
            juce::Rectangle<int>(1922, 28, 1276, 992));
  EXPECT_EQ(PlaceOnDisplay({-300, -300, 800, 600}, areas, frame),
            juce::Rectangle<int>(2, 28, 800, 600));
}

}  // namespace
}  // namespace Rivaze::Common
