#include "storage/PathSettingText.h"

#include <Poco/Exception.h>
#include <Poco/URI.h>

#include <climits>

#include "storage/FileNameText.h"

namespace Rivaze {
namespace {

constexpr std::string_view kAddressPrefix = "file://";

// Whether XML can write every character of these bytes, which are UTF-8.
bool XmlCanHold(std::string_view utf8) {
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') return false;
  }
  // U+FFFE and U+FFFF; in UTF-8 these bytes begin no other character.
  return utf8.find("\xEF\xBF\xBE") == std::string_view::npos &&
         utf8.find("\xEF\xBF\xBF") == std::string_view::npos;
}

}  // namespace

std::optional<std::string> PathAsSettingText(std::string_view pathText) {
  const std::string bytes = FileNameAsBytes(pathText);
  if (bytes.size() >= PATH_MAX) return std::nullopt;
  // A name that is no UTF-8 comes back from its bytes with stand-ins.
  if (FileNameAsText(bytes) == bytes && XmlCanHold(bytes)) return std::string(pathText);
  std::string address(kAddressPrefix);
  Poco::URI::encode(bytes, "", address);
  return address;
}

std::string PathOfSettingText(std::string_view settingText) {
  if (settingText.substr(0, kAddressPrefix.size()) != kAddressPrefix)
    return std::string(settingText);
  std::string bytes;
  try {
    Poco::URI::decode(std::string(settingText.substr(kAddressPrefix.size())), bytes);
  } catch (const Poco::Exception&) {
    return std::string(settingText);
  }
  return FileNameAsText(bytes);
}

}  // namespace Rivaze
