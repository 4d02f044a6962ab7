/*
 * PrivateHome gives a test, and every program it starts, a home inside a temporary folder. The
 * constructor saves HOME and three XDG variables, points them into the folder and writes a
 * preference file with the automatic update check off. The destructor puts each saved value back,
 * or unsets a variable that was absent before.
 */
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "support/MessagePump.h"
#include "support/TempFolder.h"

namespace Rivaze::testing {

// A home of its own: HOME and the XDG folders point into a temporary
// folder, and the automatic update check is off (tests never go online).
class PrivateHome {
 public:
  PrivateHome() {
    // saved_ is filled before any Set, so it holds the values from before this object.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value != nullptr ? std::optional<std::string>(value) : std::nullopt});
    }
    Set("HOME", Home());
    Set("XDG_CONFIG_HOME", Home() + "/.config");
    Set("XDG_DATA_HOME", Home() + "/.local/share");
    Set("XDG_RUNTIME_DIR", RuntimeFolder());
    std::filesystem::create_directories(RuntimeFolder());
    // Owner-only permissions, as the XDG base directory rules require of XDG_RUNTIME_DIR.
    std::filesystem::permissions(RuntimeFolder(), std::filesystem::perms::owner_all);
    // Each WritePreferences replaces the whole file, so a later call must pass this value again to
    // keep the check off.
    WritePreferences("<VALUE name=\"EnableAutomaticVersionCheck\" val=\"0\"/>");
  }
  ~PrivateHome() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

  std::string Home() const { return folder_.Path().string() + "/home"; }
  std::string RuntimeFolder() const { return folder_.Path().string() + "/run"; }
  std::string PreferencesFile() const {
    return Home() + "/.config/VUZU/rerur/rerur Sound Librarian.preferences";
  }

  // values goes inside a PROPERTIES root, replacing anything in the file before.
  void WritePreferences(const std::string& values) const {
    std::filesystem::create_directories(std::filesystem::path(PreferencesFile()).parent_path());
    std::ofstream(PreferencesFile()) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>"
                                     << values << "</PROPERTIES>\n";
  }
  std::string ReadPreferences() const {
    std::ifstream in(PreferencesFile());
    // Empty when the file does not exist.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  static void Set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }
  TempFolder folder_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace Rivaze::testing
