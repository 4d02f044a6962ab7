#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/SoundLibraryBase.h"

namespace Rivaze {

// File-name extension of a sound of a database data type; ".rivaze" for
// unknown types.
std::string GetSoundFileExtension(int dataType);
// Database data type of a stored object's type name (exact match), 0 when unknown.
int GetDataTypeForTypeName(const std::string& typeName);

// Sets larger than this are not expanded into id lists.
inline constexpr std::uint64_t kMaximumListedRowIds = std::uint64_t{1} << 22;

// Short forms of sound-library operations for one item or a row-id set.
bool DuplicateSoundsInSet(SoundLibraryBase& library, const RowIdSet& rows,
                          const SoundLibraryBase::DuplicateOptions& options,
                          SoundLibraryBase::DuplicateResult& result);
bool UpdateMetadataForRow(SoundLibraryBase& library, std::int64_t rowId,
                          const std::set<SoundDatabaseColumn>& columns,
                          const SoundDatabaseRecord& example);
bool ReadRecordsForRows(SoundLibraryBase& library, const std::vector<std::int64_t>& rowIds,
                        SoundDatabaseRecords& records);
bool GetRowIdForUuid(SoundLibraryBase& library, const Poco::UUID& uuid, std::int64_t& rowId);

}  // namespace Rivaze
