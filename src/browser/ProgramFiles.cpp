#include <regex>

#include "browser/ProgramListModel.h"
#include "products/AllDataFile.h"
#include "products/Dx7Import.h"
#include "products/LibraryFiles.h"
#include "storage/FileNameText.h"

// Single programs as ".vlrprogram" files, and whole lists loaded from
// library, all-data and DX7 SysEx files.
namespace Rivaze::Rerur {

int ProgramListModel::ProgramOfSelected(int k) const {
  const auto selected = GetSelectedRows();
  const int row = k >= 0 && k < selected.size() ? selected[k] : 0;
  return ProgramIndexOfRow(row);
}

juce::String ProgramListModel::MakeProgramFileName(int programIndex) const {
  juce::String name;
  if (programIndex >= 0 && programIndex < GetProgramCount()) {
    const std::string& stored = bundle_->item(programIndex).info().name();
    name = juce::String::fromUTF8(stored.data(), int(stored.size()));
  }
  const juce::String legal = juce::File::createLegalFileName(name + ".vlrprogram");
  static const std::regex numbered(R"(^\d{3}\s)");
  if (std::regex_search(legal.toStdString(), numbered)) return legal;
  return juce::String::formatted("%03d ", programIndex + 1) + legal;
}

bool ProgramListModel::ExportProgram(const juce::String& path, int k,
                                     Velorin::ProductError* error) {
  const int program = ProgramOfSelected(k);
  if (program < 0) return Velorin::Fail(error, {"no program to export", {}, {}});
  juce::String target = path;
  if (GetSelectedRows().size() >= 2)
    target = juce::File(path).getChildFile(MakeProgramFileName(program)).getFullPathName();
  const Item& item = bundle_->item(program);
  return Velorin::WriteProgramFile(FileNameAsBytes(target.toStdString()), item.performance(),
                                   item.info(), error);
}

bool ProgramListModel::ReadProgramInto(const juce::String& path, int program,
                                       Velorin::ProductError* error) {
  if (program < 0) return Velorin::Fail(error, {"no program to import into", {}, {}});
  RiraDarazireZirarir::Performance performance;
  RiraDarazireZirarir::ObjectInfo info;
  // Only what ExportProgram writes: a saved transfer buffer is refused.
  // Opened by its bytes: a name from the command line may be no UTF-8.
  if (!Velorin::ReadProgramFileOnly(FileNameAsBytes(path.toStdString()), performance, info, error))
    return false;
  Item& item = *bundle_->mutable_item(program);
  item.mutable_performance()->Swap(&performance);
  item.mutable_info()->Swap(&info);
  SetSlotIdentity(program);
  return true;
}

bool ProgramListModel::ImportProgramFile(const juce::String& path, Velorin::ProductError* error) {
  if (!ReadProgramInto(path, ProgramOfSelected(0), error)) return false;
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
  const std::string path = FileNameAsBytes(file.getFullPathName().toStdString());
  bool read = false;
  if (file.hasFileExtension(".vlrlib")) {
    read = Velorin::ReadLibraryFile(path, loaded, error);
  } else if (file.hasFileExtension(".vlrall")) {
    RiraDarazireZirarir::Velorin::VelorinGlobalSettings ignored;
    read = Velorin::ReadAllDataFile(path, ignored, loaded, error);
  } else if (file.hasFileExtension(".syx")) {
    read = Velorin::ReadDx7SysExFile(path, loaded, error);
  } else {
    return Velorin::Fail(error, {"not a library, all-data or SysEx file", {}, {}});
  }
  if (!read) return false;
  if (requiredCount && loaded.item_size() != *requiredCount)
    return Velorin::Fail(error, {"the file holds " + std::to_string(loaded.item_size()) +
                                     " programs instead of " + std::to_string(*requiredCount),
                                 {},
                                 {}});
  bundle_->Swap(&loaded);
  RebuildRows();
  return true;
}

}  // namespace Rivaze::Rerur
