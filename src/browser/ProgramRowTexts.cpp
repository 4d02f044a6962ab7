/*
 * Turns program record texts into display strings: names, authors and notes lose characters
 * outside the allowed set, and categories become one comma-joined line.
 */
#include "browser/ProgramRowTexts.h"

namespace Rivaze::Rerur {

const juce::String AllowedProgramNameCharacters(
    " ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
    "\":;!?,-.~/&'+<=>@#$%*()_[]|");

juce::String FilteredProgramText(const std::string& utf8) {
  // The whole byte range is decoded as UTF-8, then every character not in the allowed set is
  // dropped.
  return juce::String::fromUTF8(utf8.data(), int(utf8.size()))
      .retainCharacters(AllowedProgramNameCharacters);
}

juce::String CategoryText(const RiraDarazireZirarir::ObjectInfo& info) {
  juce::StringArray shown;
  for (const std::string& category : info.instrument_main_category()) {
    if (category.empty() || category == "None") continue;
    shown.add(juce::String::fromUTF8(category.data(), int(category.size())));
  }
  return shown.joinIntoString(", ");
}

}  // namespace Rivaze::Rerur
