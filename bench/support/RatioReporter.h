#pragma once

// Reports as usual, then each measured benchmark's real time as a multiple of
// its bare baseline measured in the same run, so results read as ratios.

#include <benchmark/benchmark.h>

#include <iostream>
#include <map>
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
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration)
        times_[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [measured, bare] : pairs_) {
      const auto m = times_.find(measured);
      const auto b = times_.find(bare);
      if (m != times_.end() && b != times_.end() && b->second > 0)
        std::cout << measured << " / " << bare << ": " << m->second / b->second << "\n";
    }
  }

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
  std::map<std::string, double> times_;
};

}  // namespace librarian::bench
