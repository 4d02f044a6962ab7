// Rebuilding the rows of 500 programs and sorting them by a column, beside
// std::sort of the same 500 names: the baseline measured in the same run.
#include <algorithm>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "browser/ProgramListModel.h"
#include "support/GuiBenchmarkMain.h"

namespace {

using Rivaze::Rerur::ProgramListModel;

// Each name is one of eight words and a number below 101, for example i = 1 gives "sfx 37"; the
// word repeats every 8 and the number every 101, so all 500 names differ.
std::string NameOf(int i) {
  static const char* words[] = {"Bass", "lead", "Pad", "bell", "Strings", "arp", "Keys", "sfx"};
  return std::string(words[(i * 7) % 8]) + " " + std::to_string((i * 37) % 101);
}

// A table with a single "#" column whose model holds 500 programs, so that only their fields vary
// between rows.
struct Library {
  Library() : model(&table, nullptr, "bench") {
    table.setModel(&model);
    table.getHeader().addColumn("#", Rivaze::Rerur::kNumberColumn, 80);
    for (int i = 0; i < 500; ++i) {
      auto* info = model.GetBundle().mutable_item(i)->mutable_info();
      info->set_name(NameOf(i));
      info->set_author(NameOf(i * 3));
      // Only every third program gets a note, so sorting by that column meets many equal empty
      // values.
      info->set_note(i % 3 == 0 ? NameOf(i * 5) : "");
      info->clear_instrument_main_category();
      info->add_instrument_main_category(NameOf(i * 11));
    }
    // The rows are rebuilt once after filling, so the model's rows reflect the 500 programs before
    // any benchmark runs.
    model.RebuildRows();
  }
  // Detaches the model first, because `model` is destroyed before `table`.
  ~Library() { table.setModel(nullptr); }
  juce::TableListBox table;
  ProgramListModel model;
};

Library& Shared() { return librarian::bench::GuiFixture<Library>(); }

void BareSortOfNames(benchmark::State& state) {
  std::vector<std::string> names;
  for (int i = 0; i < 500; ++i) names.push_back(NameOf(i));
  for (auto _ : state) {
    // Each round sorts a fresh copy, so every sort starts from the same order; the copy is timed
    // too.
    auto copy = names;
    std::sort(copy.begin(), copy.end());
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BareSortOfNames);

void RebuildRows(benchmark::State& state) {
  Library& library = Shared();
  for (auto _ : state) library.model.RebuildRows();
}
BENCHMARK(RebuildRows);

void SortByColumn(benchmark::State& state) {
  Library& library = Shared();
  const int column = int(state.range(0));
  for (auto _ : state) {
    // Resetting to the number column untimed puts the rows back in one order, so the timed call
    // measures only the switch to `column`.
    state.PauseTiming();
    library.model.sortOrderChanged(Rivaze::Rerur::kNumberColumn, true);
    state.ResumeTiming();
    library.model.sortOrderChanged(column, true);
  }
}
BENCHMARK(SortByColumn)->Arg(1)->Arg(5)->Arg(6)->Arg(7)->Arg(8);

}  // namespace

int main(int argc, char** argv) {
  // Each measured benchmark as a multiple of its baseline from this run.
  return librarian::bench::RunGuiBenchmarks(
      argc, argv, {{"RebuildRows", "BareSortOfNames"}, {"SortByColumn", "BareSortOfNames"}});
}
