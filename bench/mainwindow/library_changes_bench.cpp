// Asking whether the library of 500 programs holds unsaved changes, beside a
// bare serialization of the same library: the baseline measured in the same
// run.
#include <string>

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "browser/ProgramListModel.h"
#include "mainwindow/LibraryChangeTracker.h"
#include "support/GuiBenchmarkMain.h"

namespace {

using Rivaze::Rerur::LibraryChangeTracker;
using Rivaze::Rerur::ProgramListModel;

// 500 INIT programs, as a new library holds.
struct NewLibrary {
  ProgramListModel model{nullptr, nullptr, "bench"};
};

const ProgramListModel::Bundle& Library() {
  return librarian::bench::GuiFixture<NewLibrary>().model.GetBundle();
}

void BareSerialization(benchmark::State& state) {
  const auto& library = Library();
  for (auto _ : state) {
    std::string bytes = library.SerializeAsString();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(library.ByteSizeLong()));
}
BENCHMARK(BareSerialization);

void IsModified(benchmark::State& state) {
  const auto& library = Library();
  LibraryChangeTracker tracker;
  tracker.MarkUnmodified(library);
  for (auto _ : state) benchmark::DoNotOptimize(tracker.IsModified(library));
  state.SetBytesProcessed(state.iterations() * int64_t(library.ByteSizeLong()));
}
BENCHMARK(IsModified);

}  // namespace

int main(int argc, char** argv) {
  // Each measured benchmark as a multiple of its baseline from this run.
  return librarian::bench::RunGuiBenchmarks(argc, argv, {{"IsModified", "BareSerialization"}});
}
