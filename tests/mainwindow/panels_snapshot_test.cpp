// Renders the header, the favorites footer, the global-settings editor and
// the whole main window into PNG files under the build folder (at scale 1
// and 2, in English and in Japanese mode) for a person to look at.
#include <gtest/gtest.h>

#include "mainwindow/LibrarianMainComponent.h"
#include "resources/LibrarianLookAndFeel.h"
#include "resources/ProgramFont.h"
#include "support/JuceEnvironment.h"
#include "support/RenderedPictures.h"

namespace Rivaze::Rerur {
namespace {

const auto* const kJuceForPanelsSnapshot =
    ::testing::AddGlobalTestEnvironment(new Rivaze::testing::JuceEnvironment);

using Rivaze::testing::RenderAtBothScales;

void NameSomePrograms(ProgramListModel& model) {
  const char* names[] = {"Deep Sub", "Glass Bell", "Warm Pad", "Solo Lead", "E.Piano 74"};
  const char* categories[] = {"Bass", "Bell/Decay", "Pad/Strings", "Lead", "Keyboard"};
  for (int i = 0; i < 40; ++i) {
    auto* info = model.GetBundle().mutable_item(i)->mutable_info();
    info->set_name(names[i % 5] + std::string(i >= 5 ? " " + std::to_string(i / 5 + 1) : ""));
    info->set_author(i % 2 == 0 ? "Factory" : "A. Tester");
    info->add_instrument_main_category(categories[i % 5]);
    if (i % 3 == 0) info->set_note("Mod wheel opens the filter");
  }
  model.RebuildRows();
}

TEST(PanelsSnapshot, HeaderFooterEditorAndMainWindow) {
  for (bool japanese : {false, true}) {
    {
      // The context follows the system's language; the mode is set after it.
      RerurApplicationContext context;
      Common::SetJapaneseMode(japanese);
      LibrarianLookAndFeel lookAndFeel;
      juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
      context.connectedDeviceName = "Studio rerur";
      LibrarianMainComponent main(&context, juce::String());
      main.setSize(1000, 700);
      NameSomePrograms(main.GetLibrary());
      main.GetFooter().SetFavoriteProgram(2, 41);
      main.GetFooter().Refresh();
      main.GetHeader().SetConnected(context.connectedDeviceName);
      RenderAtBothScales(main, "main-window", japanese);
      RenderAtBothScales(main.GetHeader(), "header", japanese);
      RenderAtBothScales(main.GetFooter(), "footer", japanese);

      auto& editor = main.GetGlobalComponent();
      editor.setVisible(true);
      editor.setSize(1000, 1050);  // every row at once
      RenderAtBothScales(editor, "global-editor", japanese);
      juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }
  }
  Common::SetJapaneseMode(false);
}

}  // namespace
}  // namespace Rivaze::Rerur
