// The preferences file as the program meets it at a start: expat reads it,
// the program keeps what it can and writes it in its own form, the store is
// filled with that and saved again. The properties that must hold are in
// support/SettingsRoundTrip.h; it all runs on a thread with a small stack,
// so code recursing on nesting fails at once.

#include <unistd.h>

#include <cstdint>
#include <string_view>

#include "FuzzFile.h"
#include "SmallStack.h"
#include "support/SettingsRoundTrip.h"

namespace {

// A folder of its own for the file, in memory where the system has a place
// for it (every input is written, renamed and synced), gone when the run ends.
struct SettingsFolder {
  SettingsFolder()
      : folder((juce::File("/dev/shm").isDirectory()
                    ? juce::File("/dev/shm")
                    : juce::File::getSpecialLocation(juce::File::tempDirectory))
                   .getNonexistentChildFile("fuzz-settings-" + juce::String(::getpid()), "")) {
    if (!folder.createDirectory()) std::abort();
  }
  ~SettingsFolder() { folder.deleteRecursively(); }
  juce::File folder;
};

// The message manager the store's keeper expects: each input's thread is
// made its thread, as the program's store lives on it. Taken down at exit
// with what the framework keeps until then, so its leak checks stay quiet.
struct MessageThreadOfInputs {
  MessageThreadOfInputs() { juce::MessageManager::getInstance(); }
  ~MessageThreadOfInputs() {
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
  }
  static void TakeOver() { juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MessageThreadOfInputs messageThread;
  static SettingsFolder settingsFolder;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Rivaze::fuzz::RunOnSmallStack([&] {
    MessageThreadOfInputs::TakeOver();
    if (const auto fault = Rivaze::testing::SettingsRoundTripFault(input, settingsFolder.folder))
      Rivaze::fuzz::Broken(fault->c_str());
  });
  return 0;
}
