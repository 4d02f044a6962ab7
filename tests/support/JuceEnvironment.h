#pragma once

#include <memory>

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace Rivaze::testing {

// JUCE's message manager for a whole test program, without a window.
class JuceEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { init_ = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
  void TearDown() override { init_.reset(); }

 private:
  std::unique_ptr<juce::ScopedJuceInitialiser_GUI> init_;
};

}  // namespace Rivaze::testing
