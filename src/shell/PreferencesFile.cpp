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
  const auto leftAlone = [&] {
    std::cerr << "The preferences file is no regular file: " << named << std::endl;
    result.state = State::kLeftInPlace;
    return result;
  };
  if (!S_ISREG(status.st_mode)) return leftAlone();

  auto read = ReadFileSnapshot(path, kMaxPreferencesFileBytes);
  // (Something other than a file took its place since the look above.)
  if (!read && errno == EINVAL) return leftAlone();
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
  // The new form first: a write that fails leaves the file and the ".bak"
  // there as they were.
  PendingReplacement pending(path, written, true);
  if (!pending) {
    std::cerr << "Cannot save the preferences (" << pending.Failure().errorText << "): " << named
              << std::endl;
    result.state = State::kRewriteFailed;
  } else if (const auto replaced = PutInPlaceWithBackup(pending, backup, {.read = &*read});
             !replaced.backup) {
    std::cerr << "Cannot keep the preferences as " << backup << " (" << replaced.backup.errorText
              << "): " << named << std::endl;
    result.state = State::kLeftInPlace;
  } else if (!replaced.replaced) {
    std::cerr << "Cannot save the preferences (" << replaced.replaced.errorText << "): " << named
              << std::endl;
    result.state = State::kRewriteFailed;
  } else {
    result.state = State::kRewritten;
    result.written = std::move(written);
    return result;
  }
  // A ".bak" that is only another name of the file (a link to it) would
  // change with it: the bytes stand in the file, and the first save that
  // writes it makes a ".bak" of its own.
  SeparateBackupFromFile(path, backup);
  if (result.state == State::kRewriteFailed) result.read = std::move(read);
  return result;
}

bool WritePreferencesFile(const juce::File& file, const std::string& bytes,
                          const FileSnapshot* read) {
  const std::string path = file.getFullPathName().toStdString();
  PendingReplacement pending(path, bytes, true);
  SafeReplaceResult replaced = pending.Failure();
  if (pending && read == nullptr) {
    replaced = pending.PutInPlace();
  } else if (pending) {
    const std::string backup = pending.File() + ".bak";
    const auto kept = PutInPlaceWithBackup(
        pending, backup, {.read = read, .ifChanged = IfChangedSinceRead::kTheBytesRead});
    if (!kept.backup) {
      std::cerr << "Cannot keep the preferences as " << backup << " (" << kept.backup.errorText
                << "): " << path << std::endl;
      return false;
    }
    replaced = kept.replaced;
  }
  if (replaced) return true;
  std::cerr << "Cannot save the preferences (" << replaced.errorText << "): " << path << std::endl;
  return false;
}

}  // namespace Rivaze::Common
