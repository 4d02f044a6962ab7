// Texts laid out in one language mode are drawn right after a switch to the
// other: the framework's cached layouts must not keep the old face's glyph
// positions ("M od wheel").
#include <functional>

#include <gtest/gtest.h>

#include "resources/LibrarianLookAndFeel.h"
#include "resources/ProgramFont.h"

namespace {

// Draws the text in an area `width` wide; the text never fills it, so the
// width changes nothing drawn but makes a layout of its own.
using Draw = std::function<void(juce::Graphics&, int width)>;

juce::Image Render(const Draw& draw, int width) {
  juce::Image image(juce::Image::RGB, 240, 40, true);
  juce::Graphics g(image);
  g.fillAll(juce::Colours::black);
  g.setColour(juce::Colours::white);
  g.setFont(juce::Font(15.0f));
  draw(g, width);
  return image;
}

bool SamePixels(const juce::Image& a, const juce::Image& b) {
  for (int y = 0; y < a.getHeight(); ++y)
    for (int x = 0; x < a.getWidth(); ++x)
      if (a.getPixelAt(x, y) != b.getPixelAt(x, y)) return false;
  return true;
}

TEST(LanguageSwitch, TextsLaidOutBeforeASwitchTakeTheNewFacesSpacing) {
  const juce::String text("Mod wheel On");
  const std::pair<const char*, Draw> draws[] = {
      {"multi line", [&](juce::Graphics& g, int w) { g.drawMultiLineText(text, 4, 24, w); }},
      {"text", [&](juce::Graphics& g,
                   int w) { g.drawText(text, 4, 0, w, 40, juce::Justification::centredLeft); }},
      {"fitted",
       [&](juce::Graphics& g, int w) {
         g.drawFittedText(text, 4, 0, w, 40, juce::Justification::centredLeft, 1);
       }},
  };
  for (bool toJapanese : {true, false}) {
    Rivaze::Common::SetJapaneseMode(!toJapanese);
    Rivaze::Rerur::LibrarianLookAndFeel theme;
    juce::LookAndFeel::setDefaultLookAndFeel(&theme);
    for (const auto& [name, draw] : draws) Render(draw, 230);  // laid out in the old mode

    Rivaze::Common::SetJapaneseMode(toJapanese);
    for (const auto& [name, draw] : draws)
      EXPECT_TRUE(SamePixels(Render(draw, 230), Render(draw, 231)))
          << name << (toJapanese ? " to Japanese" : " to English");
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
  }
  Rivaze::Common::FollowSystemJapaneseMode();
}

}  // namespace
