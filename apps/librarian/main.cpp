#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <string>
#include <vector>

#include "mainwindow/LibrarianMainComponent.h"
#include "shell/ApplicationBase.h"
#include "shell/LibrarianApplication.h"
#include "shell/XDisplay.h"
#include "storage/FileNameText.h"

// The framework's entry point, with the librarian as its application and
// the librarian's main component as its window's content.
juce::JUCEApplicationBase* juce_CreateApplication() {
  return Rivaze::Rerur::CreateApplication(
      [](Rivaze::Rerur::RerurApplicationContext& context,
         const juce::String& fileName) -> Rivaze::Common::ClientMainWindowComponentBase* {
        return new Rivaze::Rerur::LibrarianMainComponent(&context, fileName);
      });
}

int main(int argc, char* argv[]) {
  // The framework would fall back to ":0" when no display is named.
  if (Rivaze::Common::NamedDisplay().isEmpty()) {
    std::cerr << Rivaze::Common::NoDisplayMessage("rerur Sound Librarian", {}) << std::endl;
    return 1;
  }
  // The framework reads each argument as UTF-8 and holds on to argv: a file
  // name that is no UTF-8 (a Linux name is bytes) would lose its extension,
  // or overrun the framework's string, on the way. It gets the arguments as
  // text that keeps their bytes, kept alive until it returns.
  std::vector<std::string> texts(argv, argv + argc);
  std::vector<const char*> textArgv;
  for (auto& text : texts) {
    text = Rivaze::FileNameAsText(text);
    textArgv.push_back(text.c_str());
  }
  textArgv.push_back(nullptr);
  juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
  const int result = juce::JUCEApplicationBase::main(argc, textArgv.data());
  Rivaze::Common::ShutDownLibraries();
  return result;
}
