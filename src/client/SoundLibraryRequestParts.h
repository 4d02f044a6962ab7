/*
 * Translates between SoundLibraryBase's import and remap types and the sound-library protobuf
 * messages. The helpers are templates over the message type, so any request or response with the
 * same field names is filled by the same code. ToImportedItem converts one imported record, and
 * FillImportCounts uses it for each record of a response.
 */
#pragma once

// Parts of sound-library requests and answers that the synchronous and the
// asynchronous calls share.

#include <map>
#include <set>
#include <string>

#include "API/Message/SoundLibraryMessages.pb.h"
#include "model/SoundLibraryBase.h"
#include "model/UuidConversions.h"

namespace Rivaze::library_messages {

inline SoundLibraryBase::ImportedItem ToImportedItem(
    const RiraDarazireZirarir::ImportedRecord& record) {
  SoundLibraryBase::ImportedItem item;
  // The UUID arrives as raw bytes and UuidFromBytes decodes it into item.uuid.
  UuidFromBytes(record.uuid(), item.uuid);
  item.row_id = record.row_id();
  item.files.assign(record.file().begin(), record.file().end());
  item.file_difference.assign(record.file_difference().begin(), record.file_difference().end());
  item.has_variation = record.has_variation();
  item.is_updated = record.is_updated();
  item.already_existed = record.already_existed();
  item.name = record.name();
  return item;
}

// Records are appended, so any already in imported_records stay and come first.
template <typename Response>
inline void FillImportCounts(const Response& response, SoundLibraryBase::ImportResult& result) {
  result.num_records_imported = response.num_records_imported();
  result.num_records_updated = response.num_records_updated();
  result.num_object_infos_updated = response.num_object_infos_updated();
  result.num_pcm_bank_files_imported = response.num_pcm_bank_files_imported();
  for (const auto& record : response.imported_record()) {
    result.imported_records.push_back(ToImportedItem(record));
  }
}

template <typename Request>
inline void FillImportRequest(const SoundLibraryBase::ImportOptions& options, Request& request) {
  // The path is always sent with Unix separators, whatever the local form.
  request.set_path(options.path.toString(Poco::Path::PATH_UNIX));
  request.set_make_unique(options.make_unique);
  request.set_sound_list_name_to_create(options.sound_list_name);
  request.set_dry_run(options.dry_run);
  request.set_ignore_rating(options.ignore_rating);
}

template <typename Request>
inline void FillRemapRequest(const std::map<Poco::UUID, std::string>& sources,
                             const std::set<std::string>& targetBanks, Request& request) {
  // Banks go in set order, sorted and without duplicates; sources follow the map's UUID order, one
  // entry per UUID.
  for (const auto& name : targetBanks) request.add_target_bank_name(name);
  for (const auto& [uuid, name] : sources) {
    auto* entry = request.add_source_uuid_name();
    UuidToBytes(uuid, *entry->mutable_uuid());
    entry->set_name(name);
  }
}

}  // namespace Rivaze::library_messages
