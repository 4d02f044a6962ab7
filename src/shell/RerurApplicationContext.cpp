#include "shell/RerurApplicationContext.h"

#include "client/RemoteProxyFactory.h"
#include "resources/LibrarianLookAndFeel.h"
#include "resources/ProgramFont.h"

namespace Rivaze::Rerur {

RerurApplicationContext::RerurApplicationContext() {
  auto lookAndFeel = std::make_unique<LibrarianLookAndFeel>();
  // JUCE does not read the locale on Linux; the look and feel's Japanese
  // mode (the Japanese face for every text) follows ours. Any Japanese
  // locale ("ja", "ja-XX") takes the Japanese face, so Japanese program names
  // have their glyphs even where the translation (for "ja-JP" only) is off.
  Common::SetJapaneseMode(Common::IsJapaneseDisplayLanguage());
  defaultFont = Common::GetRobotoFont();
  lookAndFeel->setDefaultSansSerifTypeface(defaultFont.getTypefacePtr());
  InstallSharedLookAndFeel(std::move(lookAndFeel));
  client = std::make_unique<Rivaze::STGClient>();
  // The transfers reach the instrument's settings through full proxies.
  client->SetProxyFactory(std::make_shared<Rivaze::RemoteProxyFactory>());
  supportedDevices.push_back({"Vuzu rerur", "w52736", "1.0.3"});
  supportedDevices.push_back({"rerur", "w52736", "1.0.3"});
}

juce::String RerurApplicationContext::GetAboutImageName() const {
  const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
  return display != nullptr && display->scale > 1.0 ? "rerur_about2x_png" : "rerur_about_png";
}

juce::String RerurApplicationContext::GetFileExtensionForType(
    const juce::String& storageTypeName) const {
  return storageTypeName == "Performance" ? "vlrprogram" : "unknown";
}

juce::StringArray RerurApplicationContext::GetFileExtensions() const {
  return {"vlrprogram", "vlrfavs", "vlrglobal", "vlrprogram", "vlrlib", "vlrall"};
}

juce::StringArray RerurApplicationContext::GetRegisteredFileExtensions() const {
  auto extensions = GetFileExtensions();
  extensions.add("vlrall");
  return extensions;
}

juce::StringArray MakeProgramCategoryList() {
  juce::StringArray categories{"Lead",   "Bell/Decay", "Pad/Strings", "FastSynth", "SlowSynth",
                               "Motion", "Keyboard",   "Arp/Seq",     "SFX/Perc",  "Template"};
  categories.insert(0, "Bass");
  return categories;
}

juce::StringArray RerurApplicationContext::GetProgramCategories() const {
  return MakeProgramCategoryList();
}

juce::StringArray RerurApplicationContext::GetCategoryNames(const juce::String&,
                                                            const juce::String&) const {
  return MakeProgramCategoryList();
}

}  // namespace Rivaze::Rerur
