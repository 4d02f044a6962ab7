#pragma once

#include <string>

namespace Rivaze::Common {

// The per-user folders of the XDG base-directory rules. A variable that is
// unset, empty or not an absolute path falls back to its default below the
// home folder, as the rules ask.
std::string HomeFolder();
std::string ConfigHome();
std::string DataHome();

// The per-user runtime folder: $XDG_RUNTIME_DIR when it is an absolute path,
// else a private folder /tmp/rerur-<uid> that this user owns with mode 0700
// (made when missing). Empty when neither can be had safely.
std::string RuntimeFolder();

}  // namespace Rivaze::Common
