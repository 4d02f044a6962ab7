#pragma once

// main() for benchmarks of code that needs JUCE's GUI side (tables, models
// that own components). JUCE is initialised for exactly the length of main,
// and what the benchmarks built on it lives in GuiFixture<T>, which main
// destroys before JUCE shuts down. A function-local static of a component
// would instead be destroyed after main, once JUCE's Desktop is gone, and
// take the process down at exit.

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/RatioReporter.h"

namespace librarian::bench {

namespace detail {
// What to destroy before JUCE shuts down, in the order the fixtures were made.
inline std::vector<std::function<void()>>& GuiFixtureReleases() {
  static std::vector<std::function<void()>> releases;
  return releases;
}
}  // namespace detail

// The one T of this program, made on first use (JUCE is up by then) and
// destroyed by RunGuiBenchmarks before JUCE shuts down.
template <typename T>
T& GuiFixture() {
  static std::unique_ptr<T> made;
  if (!made) {
    made = std::make_unique<T>();
    detail::GuiFixtureReleases().push_back([] { made.reset(); });
  }
  return *made;
}

// Runs the benchmarks the command line selects inside JUCE's GUI lifetime,
// printing each pair's measured benchmark as a multiple of its baseline.
inline int RunGuiBenchmarks(int argc, char** argv,
                            std::vector<std::pair<std::string, std::string>> pairs = {}) {
  juce::ScopedJuceInitialiser_GUI juce;
  const int result = RunWithRatios(argc, argv, std::move(pairs));
  // Newest first: a later fixture may lean on an earlier one.
  auto& releases = detail::GuiFixtureReleases();
  while (!releases.empty()) {
    releases.back()();
    releases.pop_back();
  }
  return result;
}

}  // namespace librarian::bench
