#pragma once

// Reports as usual, then each measured benchmark's real time as a multiple of
// its bare baseline measured in the same run, with both times, so results
// read as ratios. Over repetitions (interleaved with the baseline's on a busy
// machine) the means of the repetitions are compared. A measured benchmark
// with arguments gets one ratio per argument.

#include <benchmark/benchmark.h>

#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace librarian::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Each pair is (measured, bare) by benchmark function name.
  explicit RatioReporter(std::vector<std::pair<std::string, std::string>> pairs)
      : pairs_(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string& function = run.run_name.function_name;
      const std::string key =
          run.run_name.args.empty() ? function : function + "/" + run.run_name.args;
      Mean& mean = times_[key];
      mean.function = function;
      mean.seconds += run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      ++mean.count;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [measured, bare] : pairs_) {
      const auto b = times_.find(bare);
      const bool have_bare = b != times_.end() && b->second.seconds > 0;
      bool any = false;
      for (const auto& [key, mean] : times_) {
        if (mean.function != measured) continue;
        any = true;
        if (!have_bare) {
          std::cout << key << " / " << bare << ": no baseline in this run\n";
          continue;
        }
        std::cout << key << " / " << bare << ": " << std::fixed << std::setprecision(3)
                  << mean.Average() / b->second.Average() << "  (" << Text(mean.Average())
                  << " against " << Text(b->second.Average()) << ")\n";
      }
      if (!any) std::cout << measured << " / " << bare << ": not measured in this run\n";
    }
  }

 private:
  struct Mean {
    std::string function;
    double seconds = 0;
    int count = 0;
    double Average() const { return seconds / count; }
  };

  static std::string Text(double seconds) {
    std::ostringstream text;
    text << std::setprecision(3);
    if (seconds >= 1) {
      text << seconds << " s";
    } else if (seconds >= 1e-3) {
      text << seconds * 1e3 << " ms";
    } else {
      text << seconds * 1e6 << " us";
    }
    return text.str();
  }

  std::vector<std::pair<std::string, std::string>> pairs_;
  std::map<std::string, Mean> times_;
};

// The main of a benchmark program: runs every benchmark with `defaults` in
// front of the command line's flags (which win), then prints the ratios.
inline int RunWithRatios(int argc, char** argv,
                         std::vector<std::pair<std::string, std::string>> pairs,
                         std::vector<std::string> defaults = {}) {
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + 1, defaults.size(), nullptr);
  for (std::size_t i = 0; i < defaults.size(); ++i) args[1 + i] = defaults[i].data();
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RatioReporter reporter(std::move(pairs));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace librarian::bench
