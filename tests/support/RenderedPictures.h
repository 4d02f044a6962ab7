#pragma once

// Pictures of components for a person to look at: each is rendered at scale
// 1 and 2 into the test program's render folder.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace Rivaze::testing {

// Writes <name>-<en|ja>-<1|2>x.png beside the test program.
inline void RenderAtBothScales(juce::Component& component, const juce::String& name,
                               bool japanese) {
  for (float scale : {1.0f, 2.0f}) {
    const auto image = component.createComponentSnapshot(component.getLocalBounds(), true, scale);
    const auto file = juce::File(LIBRARIAN_RENDER_DIR)
                          .getChildFile(name + "-" + (japanese ? "ja" : "en") + "-" +
                                        juce::String(int(scale)) + "x.png");
    juce::FileOutputStream out(file);
    out.setPosition(0);
    out.truncate();
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
    EXPECT_EQ(image.getWidth(), juce::roundToInt(float(component.getWidth()) * scale));
  }
}

}  // namespace Rivaze::testing
