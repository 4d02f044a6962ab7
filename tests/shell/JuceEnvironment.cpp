#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

namespace {

// The message manager some JUCE classes expect, made once for the whole test
// program and taken down at its end so nothing is left to the leak checker.
class JuceEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { juce::MessageManager::getInstance(); }
  void TearDown() override {
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
  }
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new JuceEnvironment);

}  // namespace
