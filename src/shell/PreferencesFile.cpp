#include "shell/PreferencesFile.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#include <sys/stat.h>

#include "storage/FileBackup.h"
#include "storage/FileSnapshot.h"
#include "storage/SafeReplace.h"

namespace Rivaze::Common {
namespace {

std::string AsText(const juce::MemoryBlock& bytes) {
  return {static_cast<const char*>(bytes.getData()), bytes.getSize()};
}

}  // namespace

PreferencesAtStart PreparePreferencesFile(const juce::File& file) {
  using State = PreferencesAtStart::State;
  PreferencesAtStart result;
  const std::string named = file.getFullPathName().toStdString();
  const std::string path = FileBehindLinks(named).value_or(named);
  const std::string backup = path + ".bak";
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return result;

  const auto read = ReadFileSnapshot(path, kMaxPreferencesFileBytes);
  const auto kept = read ? KeepSettingsOf(read->bytes) : std::nullopt;
  if (!kept) {
    // Nothing of the user's settings is in it, but it may be all the user
    // has of them: it never takes the place of a ".bak".
    if (MoveAsideWithoutReplacing(path, backup)) {
      result.state = State::kSetAside;
    } else {
      std::cerr << "Cannot set the preferences aside (" << std::strerror(errno) << "): " << named
                << std::endl;
      result.state = State::kLeftInPlace;
    }
    return result;
  }
  result.settings = kept->values;
  auto written = AsText(kept->written);
  if (read->bytes == written) {
    result.state = State::kAsWritten;
    result.written = std::move(written);
    return result;
  }
  if (const auto backedUp = ReplaceBackup(path, backup, &*read); !backedUp) {
    std::cerr << "Cannot keep the preferences as " << backup << " (" << backedUp.errorText
              << "): " << named << std::endl;
    result.state = State::kLeftInPlace;
    return result;
  }
  if (!WritePreferencesFile(file, written)) {
    result.state = State::kRewriteFailed;
    return result;
  }
  result.state = State::kRewritten;
  result.written = std::move(written);
  return result;
}

bool WritePreferencesFile(const juce::File& file, const std::string& bytes) {
  const std::string path = file.getFullPathName().toStdString();
  const auto replaced = ReplaceFileWithBytes(path, bytes, true);
  if (replaced) return true;
  std::cerr << "Cannot save the preferences (" << replaced.errorText << "): " << path << std::endl;
  return false;
}

}  // namespace Rivaze::Common
