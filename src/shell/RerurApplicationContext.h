#pragma once

#include "shell/ApplicationContext.h"

namespace Rivaze::Rerur {

// The librarian's facts: its product name, file types, supported devices,
// program categories, About picture and update feed.
class RerurApplicationContext : public Common::ApplicationContext {
 public:
  RerurApplicationContext();

  juce::String GetProductName() const override { return "rerur"; }
  juce::String GetAboutImageName() const override;
  juce::String GetFileExtensionForType(const juce::String& storageTypeName) const override;
  juce::StringArray GetFileExtensions() const override;
  juce::StringArray GetRegisteredFileExtensions() const override;
  juce::String GetLibraryFileExtension() const override { return "vlrlib"; }
  juce::String GetAllDataFileExtension() const override { return "vlrall"; }
  juce::StringArray GetProgramCategories() const override;
  juce::StringArray GetCategoryNames(const juce::String&, const juce::String&) const override;
  juce::String GetFileTypeDescription() const override { return "rerur Librarian File"; }
};

// "Bass" in front of the ten other program categories.
juce::StringArray MakeProgramCategoryList();

}  // namespace Rivaze::Rerur
