#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Rivaze {

// A file's path as a settings file keeps it, and back. Paths are text with
// stand-ins for the bytes of a name that is no UTF-8 (FileNameText.h).
//
// XML has no way to write a control character other than tab, line feed and
// carriage return, nor U+FFFE, U+FFFF or a stand-in: a settings file that
// held one would not be read again. Such a path is kept as a file:// address
// of its bytes, percent-encoded, which any path reads back from; every other
// path as it stands, as it always was. A path is never taken for an address:
// a full path begins with '/'.

// The setting's text; none for a path of PATH_MAX bytes or more, which is
// not kept: the system opens no file by such a name, though a file deep in
// a tree may have one (reached a folder at a time).
std::optional<std::string> PathAsSettingText(std::string_view pathText);

// The path's text again. A text that is no such address is a path as it
// stands, and so is an address whose escapes are broken.
std::string PathOfSettingText(std::string_view settingText);

}  // namespace Rivaze
