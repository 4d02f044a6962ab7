#include "shell/XdgFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>

namespace Rivaze::Common {
namespace {

std::string AbsoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

}  // namespace

std::string HomeFolder() {
  auto home = AbsoluteVariable("HOME");
  if (!home.empty()) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
    return entry->pw_dir;
  return "/";
}

std::string ConfigHome() {
  auto folder = AbsoluteVariable("XDG_CONFIG_HOME");
  return folder.empty() ? HomeFolder() + "/.config" : folder;
}

std::string DataHome() {
  auto folder = AbsoluteVariable("XDG_DATA_HOME");
  return folder.empty() ? HomeFolder() + "/.local/share" : folder;
}

std::string RuntimeFolder() {
  auto folder = AbsoluteVariable("XDG_RUNTIME_DIR");
  if (!folder.empty()) return folder;

  // A folder in /tmp is shared ground: use it only when it is a real folder
  // of ours that nobody else can enter.
  const uid_t uid = ::getuid();
  std::string fallback = "/tmp/rerur-" + std::to_string(uid);
  ::mkdir(fallback.c_str(), 0700);
  struct stat info {};
  if (::lstat(fallback.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != uid ||
      (info.st_mode & 077) != 0)
    return {};
  return fallback;
}

}  // namespace Rivaze::Common
