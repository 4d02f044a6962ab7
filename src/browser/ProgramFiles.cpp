/*
 * Maps the k-th selected row to a program index through ProgramOfSelected, which the export and
 * import methods all use. FileNamesOf builds each program's own and numbered file names, and
 * DistinctFileNames makes them unique for one folder. ExportProgramsToFolder then steps around
 * names that reach a file already written in this export. ReadProgramInto swaps a parsed program
 * into the bundle, and its callers refresh either one program's rows or all of them. Readers and
 * writers receive paths as bytes, not text.
 */
#include <optional>
#include <regex>
#include <set>
#include <utility>

#include <sys/stat.h>

#include "browser/FrameworkFileNames.h"
#include "browser/ProgramListModel.h"
#include "products/AllDataFile.h"
#include "products/Dx7Import.h"
#include "products/LibraryFiles.h"
#include "resources/FileNameStrings.h"

// Single programs as ".vlrprogram" files, and whole lists loaded from
// library, all-data and DX7 SysEx files.
namespace Rivaze::Rerur {

int ProgramListModel::ProgramOfSelected(int k) const {
  const auto selected = GetSelectedRows();
  // An index outside the selection, or an empty selection, falls back to row 0.
  const int row = k >= 0 && k < selected.size() ? selected[k] : 0;
  return ProgramIndexOfRow(row);
}

ProgramFileName ProgramListModel::FileNamesOf(int programIndex) const {
  juce::String name;
  // An index outside the bundle gives an empty name.
  if (programIndex >= 0 && programIndex < GetProgramCount()) {
    const std::string& stored = bundle_->item(programIndex).info().name();
    name = juce::String::fromUTF8(stored.data(), int(stored.size()));
  }
  const juce::String legal = juce::File::createLegalFileName(name + ".vlrprogram");
  const juce::String numbered = juce::String::formatted("%03d ", programIndex + 1) + legal;
  static const std::regex alreadyNumbered(R"(^\d{3}\s)");
  // Program index 6 named "Bass" gives "007 Bass.vlrprogram" for both names. Named "012 Lead", it
  // keeps "012 Lead.vlrprogram" as its own name, and its numbered name is "007 012
  // Lead.vlrprogram".
  if (std::regex_search(legal.toStdString(), alreadyNumbered)) return {legal, numbered};
  return {numbered, numbered};
}

juce::String ProgramListModel::MakeProgramFileName(int programIndex) const {
  return FileNamesOf(programIndex).own;
}

std::vector<juce::String> ProgramListModel::MakeFolderExportFileNames(int count) const {
  std::vector<ProgramFileName> names;
  // One name pair per selected program, in selection order.
  for (int k = 0; k < count; ++k) names.push_back(FileNamesOf(ProgramOfSelected(k)));
  return DistinctFileNames(names);
}

bool ProgramListModel::WriteProgramTo(const juce::String& path, int program,
                                      Velorin::ProductError* error) const {
  // A negative index from a row with no program fails with a message.
  if (program < 0) return Velorin::Fail(error, {"no program to export", {}, {}});
  const Item& item = bundle_->item(program);
  return Velorin::WriteProgramFile(Common::BytesOfFileName(path), item.performance(), item.info(),
                                   error);
}

bool ProgramListModel::ExportProgram(const juce::String& path, int k,
                                     Velorin::ProductError* error) {
  const int program = ProgramOfSelected(k);
  juce::String target = path;
  // With two or more rows selected, the path is a folder. Name k comes from the same distinct list
  // the folder export uses.
  if (const int selected = GetSelectedRows().size(); selected >= 2) {
    const auto names = MakeFolderExportFileNames(selected);
    const juce::String name =
        k >= 0 && k < int(names.size()) ? names[size_t(k)] : MakeProgramFileName(program);
    target = juce::File(path).getChildFile(name).getFullPathName();
  }
  return WriteProgramTo(target, program, error);
}

namespace {

// The files one folder export has written, by what they are rather than by
// name: two names may lead to one file.
class FilesOfOneExport {
 public:
  void Add(const juce::File& file) {
    // A file that cannot be found by stat is not recorded.
    if (const auto id = IdOf(file)) written_.insert(*id);
  }
  bool Holds(const juce::File& file) const {
    const auto id = IdOf(file);
    return id && written_.count(*id) > 0;
  }

 private:
  using Id = std::pair<dev_t, ino_t>;
  // Device and inode identify the file whatever name reaches it; stat follows links.
  static std::optional<Id> IdOf(const juce::File& file) {
    struct stat status {};
    const std::string bytes = Common::PathBytes(file);
    if (::stat(bytes.c_str(), &status) != 0) return std::nullopt;
    return Id{status.st_dev, status.st_ino};
  }
  std::set<Id> written_;
};

// At most this many further names are tried for one program; only a folder
// crowded with them, or a system that claims every name, runs out.
constexpr int kFurtherExportNames = 1000;

}  // namespace

bool ProgramListModel::ExportProgramsToFolder(const juce::String& folder, int count,
                                              Velorin::ProductError* error) {
  const auto names = MakeFolderExportFileNames(count);
  const juce::File dir(folder);
  // A further name that is one of this export's own names is never taken, so it cannot claim a
  // later program's file.
  std::set<juce::String> ofThisExport(names.begin(), names.end());
  FilesOfOneExport written;
  for (int k = 0; k < count; ++k) {
    const int program = ProgramOfSelected(k);
    juce::File target = dir.getChildFile(names[size_t(k)]);
    // For example, if names[k] leads to a file written earlier in this export, n = 1 tries the
    // numbered name, then n = 2 its " (2)" form. This goes on until one names nothing that exists.
    // The loop ends once target is a file not yet written.
    for (int n = 1; written.Holds(target); ++n) {
      if (n > kFurtherExportNames)
        return Velorin::Fail(
            error, {"no free file name for program " + std::to_string(program + 1), {}, {}});
      const juce::String name = NumberedFileName(FileNamesOf(program).numbered, n);
      const juce::File further = dir.getChildFile(name);
      // Only where nothing is: no question covered any other file.
      if (ofThisExport.count(name) == 0 && !IsExistingFile(further) && !IsExistingFolder(further))
        target = further;
    }
    // Stops at the first failure; earlier files stay written.
    if (!WriteProgramTo(target.getFullPathName(), program, error)) return false;
    // Recorded after writing, because stat needs the file to exist.
    written.Add(target);
  }
  return true;
}

bool ProgramListModel::ReadProgramInto(const juce::String& path, int program,
                                       Velorin::ProductError* error) {
  if (program < 0) return Velorin::Fail(error, {"no program to import into", {}, {}});
  RiraDarazireZirarir::Performance performance;
  RiraDarazireZirarir::ObjectInfo info;
  // Only what ExportProgram writes: a saved transfer buffer is refused.
  // Opened by its bytes: a name from the command line may be no UTF-8.
  if (!Velorin::ReadProgramFileOnly(Common::BytesOfFileName(path), performance, info, error))
    return false;
  Item& item = *bundle_->mutable_item(program);
  // Swapped only after a successful read, so a failed read leaves the item as it was.
  item.mutable_performance()->Swap(&performance);
  item.mutable_info()->Swap(&info);
  SetSlotIdentity(program);
  return true;
}

bool ProgramListModel::ImportProgramFile(const juce::String& path, Velorin::ProductError* error) {
  if (!ReadProgramInto(path, ProgramOfSelected(0), error)) return false;
  // Rebuilds every row, whereas ImportProgramFileAt refreshes only the imported program's rows.
  RebuildRows();
  return true;
}

bool ProgramListModel::ImportProgramFileAt(const juce::String& path, int k,
                                           Velorin::ProductError* error) {
  const int program = ProgramOfSelected(k);
  if (!ReadProgramInto(path, program, error)) return false;
  RefreshRows({program});
  RepaintTable();
  return true;
}

bool ProgramListModel::LoadFile(const juce::File& file, std::optional<int> requiredCount,
                                Velorin::ProductError* error) {
  Bundle loaded;
  // Opened by its bytes, like a program: a name may be no UTF-8.
  const std::string path = Common::PathBytes(file);
  bool read = false;
  // The reader is chosen by extension; any other extension fails without reading.
  if (file.hasFileExtension(".vlrlib")) {
    read = Velorin::ReadLibraryFile(path, loaded, error);
  } else if (file.hasFileExtension(".vlrall")) {
    // The file's global settings are read but discarded.
    RiraDarazireZirarir::Velorin::VelorinGlobalSettings ignored;
    read = Velorin::ReadAllDataFile(path, ignored, loaded, error);
  } else if (file.hasFileExtension(".syx")) {
    read = Velorin::ReadDx7SysExFile(path, loaded, error);
  } else {
    return Velorin::Fail(error, {"not a library, all-data or SysEx file", {}, {}});
  }
  if (!read) return false;
  // When a count is required, it must match exactly, or the bundle stays unchanged.
  if (requiredCount && loaded.item_size() != *requiredCount)
    return Velorin::Fail(error, {"the file holds " + std::to_string(loaded.item_size()) +
                                     " programs instead of " + std::to_string(*requiredCount),
                                 {},
                                 {}});
  // Replaces the bundle only after reading and every check have succeeded.
  bundle_->Swap(&loaded);
  RebuildRows();
  return true;
}

}  // namespace Rivaze::Rerur
