#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

#include "mainwindow/LibrarianMainComponent.h"
#include "shell/ApplicationBase.h"
#include "shell/LibrarianApplication.h"
#include "shell/XDisplay.h"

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
  juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
  const int result = juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
  Rivaze::Common::ShutDownLibraries();
  return result;
}
