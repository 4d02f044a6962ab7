#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <Poco/UUID.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "Database/SoundList.pb.h"
#include "browser/DistinctFileNames.h"
#include "browser/ProgramListHost.h"
#include "model/ListenerList.h"
#include "model/SoundDatabaseViewBase.h"
#include "products/ProductError.h"

namespace Rivaze::Rerur {

// The texts a program drag carries: this prefix, then the lowest dragged row.
inline const juce::String DragDescriptionPrefix{"Dragged rerur Program"};

// Table column ids.
enum ProgramColumn {
  kNumberColumn = 1,
  kCategoryColumn = 5,
  kNameColumn = 6,
  kAuthorColumn = 7,
  kNoteColumn = 8,
  kRowIdColumn = 9,
};

// The command the Delete key of a program table runs ("Initialize Program").
inline constexpr int kInitializeProgramCommand = 4098;

// The model behind every program list: the library list and the merge
// window's two lists. It owns the programs as one SoundListBundle (program i
// is item i, and in the library carries the slot identity of slot i), keeps
// the texts shown per row, and feeds a juce::TableListBox. Sorting reorders
// the rows only; programs never change place because of it.
//
// Everything runs on the message thread except the listener registration,
// OnViewChanged and ClearSelection, which hand their work to it.
class ProgramListModel : public juce::TableListBoxModel,
                         public SoundDatabaseViewBase::Listener,
                         private juce::AsyncUpdater {
 public:
  struct Row {
    int index = 0;  // the program this row shows
    juce::String name;
    juce::String category;
    juce::String author;
    juce::String note;
  };

  class Delegate {
   public:
    virtual ~Delegate() = default;
    virtual void OnRowDoubleClicked(int /*row*/, int /*columnId*/, const juce::MouseEvent&) {}
    virtual void OnSelectionChanged(int /*lastRowSelected*/) {}
    virtual void OnReturnKeyPressed(int /*lastRowSelected*/) {}
    virtual void OnCellRightClicked(int /*row*/, int /*columnId*/, const juce::MouseEvent&) {}
    virtual juce::var GetDragDescription(const juce::SparseSet<int>& /*rows*/) { return {}; }
  };

  // The program numbers the moved programs had before a move, and the lowest
  // program number of the moved block after it.
  struct MovedPrograms {
    juce::SparseSet<int> previous;
    int firstProgram = 0;
  };

  class ProgramListModelListener {
   public:
    virtual ~ProgramListModelListener() = default;
    virtual void ProgramSelectionChanged(ProgramListModel& /*model*/) {}
    virtual void ProgramsMoved(ProgramListModel& /*model*/, MovedPrograms /*moved*/) {}
    // The rows were rebuilt from the programs (a receive, a load, a merge,
    // an initialize): what is shown of the selection may have changed.
    virtual void ProgramsReplaced(ProgramListModel& /*model*/) {}
  };

  using Bundle = RiraDarazireZirarir::SoundListBundle;
  using Item = RiraDarazireZirarir::SoundListBundle_Item;

  ProgramListModel(juce::TableListBox* table, Delegate* delegate, const juce::String& text,
                   ProgramListHost& host = ProgramListHost::None());
  ~ProgramListModel() override;

  void SetTable(juce::TableListBox* table) { table_ = table; }
  juce::TableListBox* GetTable() const { return table_; }
  const juce::String& GetText() const { return text_; }

  // juce::TableListBoxModel
  int getNumRows() override;
  void paintRowBackground(juce::Graphics&, int rowNumber, int width, int height,
                          bool rowIsSelected) override;
  void paintCell(juce::Graphics&, int rowNumber, int columnId, int width, int height,
                 bool rowIsSelected) override;
  void cellClicked(int rowNumber, int columnId, const juce::MouseEvent&) override;
  void cellDoubleClicked(int rowNumber, int columnId, const juce::MouseEvent&) override;
  void sortOrderChanged(int newSortColumnId, bool isForwards) override;
  juce::String getCellTooltip(int rowNumber, int columnId) override;
  void selectedRowsChanged(int lastRowSelected) override;
  void deleteKeyPressed(int lastRowSelected) override;
  void returnKeyPressed(int lastRowSelected) override;
  juce::var getDragSourceDescription(const juce::SparseSet<int>& currentlySelectedRows) override;

  // SoundDatabaseViewBase::Listener: refresh now or later, keeping the
  // selection.
  void OnViewChanged(SoundDatabaseViewBase* view) override;

  void AddListener(ProgramListModelListener* listener) { listeners_.Add(listener); }
  void RemoveListener(ProgramListModelListener* listener) { listeners_.Remove(listener); }

  // The library as a whole.
  void ResetToInitPrograms();
  void RebuildRows();
  void RefreshRows(std::vector<int> programIndexes);
  void SetBundle(Bundle bundle);
  bool SetBundleAndRepaint(const Bundle& bundle);
  Bundle& GetBundle() { return *bundle_; }
  const Bundle& GetBundle() const { return *bundle_; }
  int GetProgramCount() const { return bundle_->item_size(); }
  void InitializeSelectedPrograms();
  void SetSlotIdentity(int programIndex);

  // Sorts the rows again by what the table's header shows; every rebuild of
  // the rows calls it, so the header never shows a sort the rows lack.
  void ApplyHeaderSort();

  // Selection queries; rows count in ascending order.
  juce::SparseSet<int> GetSelectedRows() const;
  void GetSelectedSlotUuids(std::vector<Poco::UUID>& out) const;
  void GetSelectedProgramIndexes(std::vector<std::int64_t>& out) const;
  void GetSelectedItems(std::vector<Item>* out) const;
  Poco::UUID GetRowUuid(int row) const;
  juce::var GetRowText(int programIndex) const;
  juce::var GetCellValue(int row, int columnId) const;
  // The program a row shows, or -1 outside the shown rows.
  int ProgramIndexOfRow(int row) const;
  // The row that shows a program, or -1.
  int RowOfProgram(int programIndex) const;
  const std::vector<Row>& GetRows() const { return rows_; }

  // Catalogue edits of the selected programs (row 0 when none is selected
  // for the name). Each repaints the table.
  void SetNameOfFirstSelected(const juce::String& name);
  void SetCategoryOfSelected(const juce::String& category);
  void SetAuthorOfSelected(const juce::String& author);
  void SetNoteOfSelected(const juce::String& note);

  void ClearSelection();
  void SetDataTypes(const juce::Array<int>& dataTypes);

  // Program files and whole-list loads. Failures leave the list as it was;
  // `error`, when given, says why.
  // With two or more rows selected, `path` is a folder and the file in it is
  // named as in an export of the whole selection there.
  bool ExportProgram(const juce::String& path, int k, Velorin::ProductError* error = nullptr);
  juce::String MakeProgramFileName(int programIndex) const;
  // The file names of the first `count` selected programs exported into one
  // folder together: MakeProgramFileName's, except that programs whose files
  // would share a name are told apart (browser/DistinctFileNames.h).
  std::vector<juce::String> MakeFolderExportFileNames(int count) const;
  // Writes the first `count` selected programs into `folder` under those
  // names. A program whose file turns out to be one this export already
  // wrote (through a link, or on a file system that ignores case) takes a
  // free name rather than replace it. Stops at the first failure; the files
  // written before stay.
  bool ExportProgramsToFolder(const juce::String& folder, int count,
                              Velorin::ProductError* error = nullptr);
  bool ImportProgramFile(const juce::String& path, Velorin::ProductError* error = nullptr);
  bool ImportProgramFileAt(const juce::String& path, int k, Velorin::ProductError* error = nullptr);
  // Replaces every program by those of a ".vlrlib", ".vlrall" or ".syx" file.
  // With `requiredCount`, a file holding another number of programs is
  // refused (the library always holds exactly its 500 slots).
  bool LoadFile(const juce::File& file, std::optional<int> requiredCount = std::nullopt,
                Velorin::ProductError* error = nullptr);

  // Moves and copies.
  // Moves the selected programs to the drop row of a list in "#" order,
  // ascending or descending; programs exchange contents and keep their slot
  // identity.
  void MoveSelectedRows(int dragSourceRow, int dropRow);
  // Copies the selected programs over the programs firstProgram, +1, ...
  // (the duplicate dialog's program number).
  void CopySelectedTo(int firstProgram);
  // Copies the selected programs over the programs shown from `dropRow` on,
  // whatever the sort (a drop with Ctrl held).
  void CopySelectedToRows(int dropRow);
  // Copies the programs shown in `sourceRows` of another list over the
  // programs shown from `dropRow` on in this one.
  void CopyRowsFrom(juce::SparseSet<int> sourceRows, int dropRow, const ProgramListModel& source);

 private:
  void handleAsyncUpdate() override;
  void RefreshNowOrLater();
  void RepaintTable();
  void ReadRowTexts(int programIndex, Row& row) const;
  void WriteInitProgram(int programIndex);
  void ExchangeRows(int upperRow);
  void WriteCopies(const std::vector<Item>& copies, const std::vector<int>& targets);
  void SortRows(int columnId, bool isForwards);
  void SortRowsByHeader();
  // Row order changes (sorts, rebuilds) keep the same programs selected, so
  // the highlighted rows and what the inspector shows never part.
  void ReorderRowsKeepingSelection(const std::function<void()>& reorder);
  Item& ProgramOfRow(int row);
  // The program the k-th selected row shows (row 0 when fewer are selected).
  int ProgramOfSelected(int k) const;
  bool ReadProgramInto(const juce::String& path, int program, Velorin::ProductError* error);
  ProgramFileName FileNamesOf(int programIndex) const;
  bool WriteProgramTo(const juce::String& path, int program, Velorin::ProductError* error) const;

  juce::TableListBox* table_;
  Delegate* delegate_;
  juce::String text_;
  ProgramListHost& host_;
  // ClearSelection may come from any thread; the refresh takes it over on
  // the message thread.
  juce::CriticalSection pendingLock_;
  bool selectionPending_ = false;
  juce::SparseSet<int> pendingSelection_;
  std::vector<Row> rows_;
  std::unique_ptr<Bundle> bundle_;
  ListenerList<ProgramListModelListener> listeners_;
};

}  // namespace Rivaze::Rerur
