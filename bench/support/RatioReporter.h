#pragma once

// Reports as usual, then each measured benchmark's real time as a multiple of
// its bare baseline measured in the same run, so results read as ratios.
// Over repetitions (interleaved with the baseline's on a busy machine) the
// means of the repetitions are compared.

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
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        auto& [sum, count] = times_[run.run_name.function_name];
        sum += run.GetAdjustedRealTime();
        ++count;
      }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [measured, bare] : pairs_) {
      const auto m = times_.find(measured);
      const auto b = times_.find(bare);
      if (m != times_.end() && b != times_.end() && b->second.first > 0)
        std::cout << measured << " / " << bare << ": "
                  << (m->second.first / m->second.second) / (b->second.first / b->second.second)
                  << "\n";
    }
  }

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
  // Summed real times and how many runs they came from.
  std::map<std::string, std::pair<double, int>> times_;
};

}  // namespace librarian::bench
