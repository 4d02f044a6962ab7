/*
 * Maps database data types to file extensions and stored type names to data types. It also wraps
 * sound-library calls that take sets or vectors, so callers can pass one row, one UUID or a row-id
 * set.
 */
#include "model/SoundFileTypes.h"

#include <utility>

namespace Rivaze {

std::string GetSoundFileExtension(int dataType) {
  static const char* const kExtensions[] = {
      ".rivaze",    ".sample",           ".multisample",     ".multisampleset",
      ".program",   ".performance",      ".arpeggiopattern", ".peltpianotype",
      ".scale",     ".waveseq",          ".stepseq",         ".classicveg",
      ".effect",    ".rsgmastercontrol", ".rsgtiminglane",   ".rsgvaluelane",
      ".soundlist", ".multilanestepseq", ".pirelphysics",    ".wavetable"};
  // The table is indexed by data type; 0 and anything past the last entry fall back to ".rivaze".
  // Example: 4 gives ".program" and 20 gives ".rivaze".
  if (dataType < 1 || dataType >= static_cast<int>(std::size(kExtensions))) return kExtensions[0];
  return kExtensions[dataType];
}

int GetDataTypeForTypeName(const std::string& typeName) {
  // Both "RhythmicStepGenerator" and "WaveSequencer" give 9, whose extension is ".waveseq".
  static const std::pair<const char*, int> kTypes[] = {
      {"Sample", 1},
      {"MultiSample", 2},
      {"MultiSampleSet", 3},
      {"Program", 4},
      {"Performance", 5},
      {"ArpeggiatorPatternParams", 6},
      {"PeltPianoType", 7},
      {"Scale", 8},
      {"RhythmicStepGenerator", 9},
      {"WaveSequencer", 9},
      {"StepSequencer", 10},
      {"ClassicVectorEG", 11},
      {"Effect", 12},
      {"RhythmicStepGeneratorMasterControl", 13},
      {"TimingLane", 14},
      {"RhythmicStepGeneratorLane", 15},
      {"SoundList", 16},
      {"MultiLaneStepSequencer", 17},
      {"PirelPhysics", 18},
      {"WaveTable", 19},
  };
  // The comparison is case-sensitive and runs in table order, so the first match wins.
  for (const auto& [name, type] : kTypes) {
    if (typeName == name) return type;
  }
  return 0;
}

bool DuplicateSoundsInSet(SoundLibraryBase& library, const RowIdSet& rows,
                          const SoundLibraryBase::DuplicateOptions& options,
                          SoundLibraryBase::DuplicateResult& result) {
  // A set from the instrument may span far more ids than exist.
  const std::uint64_t count = rows.GetCount();
  // Above 4,194,304 ids the call fails without reaching the library.
  if (count > kMaximumListedRowIds) return false;
  std::vector<std::int64_t> ids;
  ids.reserve(static_cast<std::size_t>(count));
  rows.ForEach([&](std::int64_t id) { ids.push_back(id); });
  // Ids are passed in the set's iteration order, with a batch size of 1.
  return library.DuplicateSoundsInBatches(ids, options, 1, result);
}

bool UpdateMetadataForRow(SoundLibraryBase& library, std::int64_t rowId,
                          const std::set<SoundDatabaseColumn>& columns,
                          const SoundDatabaseRecord& example) {
  RowIdSet rows;
  rows.Insert(rowId);  // the largest int64 stands for "no row" and is left out
  return library.UpdateMetadata(rows, columns, example);
}

bool ReadRecordsForRows(SoundLibraryBase& library, const std::vector<std::int64_t>& rowIds,
                        SoundDatabaseRecords& records) {
  RowIdSet rows;
  for (const std::int64_t id : rowIds) rows.Insert(id);
  return library.ReadMultipleRecords(rows, records);
}

bool GetRowIdForUuid(SoundLibraryBase& library, const Poco::UUID& uuid, std::int64_t& rowId) {
  std::vector<std::int64_t> rowIds;
  // Fails and leaves rowId as it was unless exactly one row id comes back.
  if (!library.GetRowIdsForUuids({uuid}, rowIds) || rowIds.size() != 1) return false;
  rowId = rowIds.front();
  return true;
}

}  // namespace Rivaze
