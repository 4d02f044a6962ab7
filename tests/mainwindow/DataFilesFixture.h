#pragma once

// A main component without an instrument, its settings in a private folder,
// its file choosers, questions and errors answered by the test.

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "mainwindow/LibrarianMainComponent.h"
#include "products/ProgramFixtures.h"
#include "support/TempFolder.h"

namespace Rivaze::Rerur::testing {

namespace rdz = RiraDarazireZirarir;

// What the main window holds, as bytes, to see that a refused file changed
// nothing.
struct HeldBytes {
  std::string library;
  std::string favorites;
  std::string settings;
  bool operator==(const HeldBytes&) const = default;
};

class DataFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    context.configFolder = dir.File("config");
    context.Initialise("rerur Sound Librarian Test", "1.0.0");
    main = std::make_unique<LibrarianMainComponent>(&context, juce::String());
    main->GetHost().answerHook = [this](const juce::String& title) {
      questions.add(title);
      return answer;
    };
    main->GetHost().errorHook = [this](const juce::String& message) { errors.add(message); };
    main->SetFileChooserHook(
        [this](const juce::String& title, const juce::String& filter, const juce::File& start) {
          chooserTitles.add(title + " " + filter);
          chooserStart = start.getFullPathName().toStdString();
          juce::Array<juce::File> files;
          if (picked.isNotEmpty()) files.add(juce::File::createFileWithoutCheckingPath(picked));
          return files;
        });
  }
  void TearDown() override { main.reset(); }

  // The library's programs; the favorites are held apart from it.
  HeldBytes Held() {
    auto programs = main->GetLibrary().GetBundle();
    programs.clear_sound_list();
    return {programs.SerializeAsString(), main->GetFooter().GetFavorites().SerializeAsString(),
            main->GetGlobalComponent().GetSettings().SerializeAsString()};
  }

  // A library, favorites and settings unlike the ones a main component
  // starts with.
  void HoldDistinctData() {
    main->SetLibrary(Velorin::testing::SmallLibrary(500));
    ASSERT_TRUE(main->GetFooter().SetFavorites(Velorin::testing::Favorites(100)));
    main->GetGlobalComponent().GetSettings() = Velorin::testing::Settings();
  }

  // A file action of the main component, to run later.
  std::function<void()> Choose(void (LibrarianMainComponent::*action)()) {
    return [this, action] { (main.get()->*action)(); };
  }

  // Distinct data held and counted as saved, no error yet, and the file
  // `name` written by `write` and picked for the next chooser; returns what
  // is held.
  HeldBytes HoldDataAndWrite(const std::string& name,
                             const std::function<void(const std::string&)>& write) {
    HoldDistinctData();
    main->MarkLibraryUnmodified();
    errors.clear();
    picked = Path(name);
    write(picked.toStdString());
    return Held();
  }

  juce::String Setting(const juce::String& key) { return context.Settings().getValue(key); }

  juce::String Path(const std::string& name) { return juce::String(dir.File(name)); }

  // A name as the framework's file chooser gives it: its bytes, as they are
  // (browser/FrameworkFileNames.h).
  static juce::String AsChosen(const std::string& bytes) {
    return juce::String(juce::CharPointer_UTF8(bytes.data()),
                        juce::CharPointer_UTF8(bytes.data() + bytes.size()));
  }

  static void WriteBytes(const juce::String& path, const std::string& bytes) {
    std::ofstream(path.toStdString(), std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static std::string ReadBytes(const juce::String& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  Rivaze::testing::TempFolder dir;
  RerurApplicationContext context;
  std::unique_ptr<LibrarianMainComponent> main;
  // The file the next chooser returns, as the chooser gives it; empty: the
  // chooser is cancelled.
  juce::String picked;
  // Where the last chooser would have opened, as the bytes of its name.
  std::string chooserStart;
  bool answer = true;
  juce::StringArray questions;
  juce::StringArray errors;
  juce::StringArray chooserTitles;
};

}  // namespace Rivaze::Rerur::testing
