/*
 * Test fixtures for the program list. SettingsHost keeps settings as text in an in-memory map and
 * counts every write. ProgramTable wires a TableListBox to a ProgramListModel with five header
 * columns, selects rows without notifications, and reads names and numbers back by program or by
 * shown row. FileHoldsProgram reads a program file and compares it with a program by serialized
 * bytes.
 */
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "browser/ProgramListModel.h"
#include "products/LibraryFiles.h"
#include "support/JuceEnvironment.h"

namespace Rivaze::Rerur::testing {

using JuceEnvironment = Rivaze::testing::JuceEnvironment;

// A host that keeps user settings in memory and counts the writes.
class SettingsHost : public ProgramListHost {
 public:
  juce::String GetTextSetting(const juce::String& key,
                              const juce::String& fallback) const override {
    return settings.getValue(key, fallback);
  }
  void SetSetting(const juce::String& key, const juce::var& value) override {
    settings.set(key, value.toString());
    // Counts each call, including one that writes an unchanged value.
    ++writes;
  }
  juce::StringPairArray settings;
  int writes = 0;
};

// A table with its model, as a program list component holds them, plus the
// header's columns so sorts can be set as the user would.
struct ProgramTable {
  // The model holds a pointer to `table`, which is declared first and so is built first.
  explicit ProgramTable(ProgramListHost& host = ProgramListHost::None())
      : model(&table, nullptr, "test", host) {
    table.setModel(&model);
    for (auto [id, title] : {std::pair{kNumberColumn, "#"},
                             {kNameColumn, "Name"},
                             {kCategoryColumn, "Category"},
                             {kAuthorColumn, "Author"},
                             {kNoteColumn, "Note"}})
      table.getHeader().addColumn(title, id, 80);
    table.setMultipleSelectionEnabled(true);
    table.setBounds(0, 0, 600, 400);
  }
  // Members are destroyed in reverse order, so the model goes before the table; detaching here
  // keeps the table from holding a pointer to a destroyed model.
  ~ProgramTable() { table.setModel(nullptr); }

  void Select(std::initializer_list<int> rows) {
    juce::SparseSet<int> set;
    // Each row becomes the half-open range {r, r+1}, so Select({3, 5}) selects rows 3 and 5 but
    // not row 4.
    for (int r : rows) set.addRange({r, r + 1});
    table.setSelectedRows(set, juce::dontSendNotification);
  }
  // `end` is exclusive: SelectRange(10, 15) selects rows 10 to 14.
  void SelectRange(int begin, int end) {
    juce::SparseSet<int> set;
    set.addRange({begin, end});
    table.setSelectedRows(set, juce::dontSendNotification);
  }
  // Names every program "P<i>" so moves and copies can be followed.
  void NameByIndex() {
    for (int i = 0; i < model.GetProgramCount(); ++i)
      model.GetBundle().mutable_item(i)->mutable_info()->set_name("P" + std::to_string(i));
    // Rows are rebuilt after the bundle is edited directly.
    model.RebuildRows();
  }
  // Indexes the bundle by program; RowName reads the shown row instead, which can differ once a
  // sort is set.
  std::string ProgramName(int program) { return model.GetBundle().item(program).info().name(); }
  std::string RowName(int row) {
    return model.GetCellValue(row, kNameColumn).toString().toStdString();
  }
  std::vector<int> ShownNumbers(int count) {
    std::vector<int> numbers;
    for (int r = 0; r < count; ++r) numbers.push_back(int(model.GetCellValue(r, kNumberColumn)));
    return numbers;
  }

  juce::TableListBox table;
  ProgramListModel model;
};

// The program file at `path` holds exactly this program.
inline ::testing::AssertionResult FileHoldsProgram(const std::string& path,
                                                   const ProgramListModel::Item& program) {
  RiraDarazireZirarir::Performance performance;
  RiraDarazireZirarir::ObjectInfo info;
  Velorin::ProductError error;
  if (!Velorin::ReadProgramFileOnly(path, performance, info, &error))
    return ::testing::AssertionFailure() << path << ": " << error.message;
  // Both the performance and the info must match byte for byte.
  if (performance.SerializeAsString() != program.performance().SerializeAsString() ||
      info.SerializeAsString() != program.info().SerializeAsString())
    return ::testing::AssertionFailure() << path << " holds " << info.ShortDebugString();
  return ::testing::AssertionSuccess();
}

}  // namespace Rivaze::Rerur::testing
