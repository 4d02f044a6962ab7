#include <juce_gui_basics/juce_gui_basics.h>

#include "shell/ApplicationBase.h"
#include "shell/LibrarianApplication.h"

// The framework's entry point, with the librarian as its application.
juce::JUCEApplicationBase* juce_CreateApplication() { return Rivaze::Rerur::CreateApplication(); }

int main(int argc, char* argv[]) {
  juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
  const int result = juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
  Rivaze::Common::ShutDownLibraries();
  return result;
}
