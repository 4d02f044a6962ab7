/*
 * Serves the views over the program database: each view stores a definition (read columns, sort
 * and search conditions) in state_.views under an id handed out when it is created. The setters
 * replace one part of a definition, and every read asks state_.views.Records for the view's
 * records from state_.programs again, so each answer reflects the store at that moment. Row ids
 * and view positions travel as flat lists of half-open boundary pairs, decoded by Ranges and
 * encoded by AddAsRanges, which merges consecutive values. Any unknown view id is answered with
 * RESULT_NO_OBJECT before the request is otherwise checked.
 */
#include <algorithm>

#include "EmulatedSoundLibraryService.h"

namespace Emulator {

namespace rdz = RiraDarazireZirarir;

namespace {

// At most this many records go out per read, whatever is asked.
constexpr std::int64_t kMaxRecordsPerRead = 1000;

// The half-open ranges a boundary list names; reversed and empty pairs name
// nothing, an unpaired last value is ignored.
template <typename Field>
std::vector<std::pair<std::int64_t, std::int64_t>> Ranges(const Field& field) {
  // For {3, 5, 7, 7, 9} only [3, 5) is kept: 7,7 is empty and 9 has no partner.
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  for (int i = 0; i + 1 < field.size(); i += 2) {
    if (field.Get(i) < field.Get(i + 1)) ranges.emplace_back(field.Get(i), field.Get(i + 1));
  }
  return ranges;
}

// Adds a sorted list of values as boundary pairs.
template <typename Field, typename T>
void AddAsRanges(const std::vector<T>& sorted, Field& field) {
  // Runs of consecutive values become one pair: {1, 2, 3, 7} gives 1, 4, 7, 8. The input must be
  // sorted with no repeats; {2, 2} would give 2, 3, 2, 3, so the callers sort and remove
  // duplicates first.
  for (std::size_t i = 0; i < sorted.size();) {
    std::size_t j = i + 1;
    while (j < sorted.size() && sorted[j] == sorted[j - 1] + 1) ++j;
    field.Add(sorted[i]);
    field.Add(sorted[j - 1] + 1);
    i = j;
  }
}

// Shared reply for every read handler whose view id Records does not know.
template <typename Response>
void SendUnknownView(zmqrpc::server_channel& channel) {
  Response response;
  response.set_result(rdz::RESULT_NO_OBJECT);
  channel.send(response);
}

}  // namespace

void EmulatedSoundLibraryService::CreateView(const rdz::CreateViewRequest& request,
                                             std::unique_ptr<zmqrpc::server_channel> channel) {
  SoundDatabaseViews::Definition definition;
  // Columns are kept in the order the request gives them.
  for (const int column : request.read_column()) {
    definition.read_columns.push_back(static_cast<rdz::SoundDatabase::Column>(column));
  }
  definition.sort = request.sort_condition();
  definition.search = request.search_condition();
  rdz::CreateViewResponse response;
  // The only sound list here is the whole program database.
  if (request.sound_list_object_id() != 0) {
    response.set_result(rdz::RESULT_NO_OBJECT);
  } else {
    response.set_result(rdz::RESULT_OK);
    // The reply carries the id Create hands out for the new view.
    response.set_view_id(state_.views.Create(std::move(definition)));
  }
  channel->send(response);
}

void EmulatedSoundLibraryService::DeleteView(const rdz::DeleteViewRequest& request,
                                             std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::DeleteViewResponse response;
  // Delete's result decides the reply, so deleting an id twice gives RESULT_NO_OBJECT the second
  // time.
  response.set_result(state_.views.Delete(request.view_id()) ? rdz::RESULT_OK
                                                             : rdz::RESULT_NO_OBJECT);
  channel->send(response);
}

void EmulatedSoundLibraryService::SetReadColumns(const rdz::SetReadColumnsRequest& request,
                                                 std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::SetReadColumnsResponse response;
  const bool known = state_.views.Update(request.view_id(), [&](auto& view) {
    // The old list is cleared first, so the request's columns replace it rather than add to it.
    view.read_columns.clear();
    for (const int column : request.read_column()) {
      view.read_columns.push_back(static_cast<rdz::SoundDatabase::Column>(column));
    }
  });
  response.set_result(known ? rdz::RESULT_OK : rdz::RESULT_NO_OBJECT);
  channel->send(response);
}

void EmulatedSoundLibraryService::SetSortCondition(
    const rdz::SetSortConditionRequest& request, std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::SetSortConditionResponse response;
  const bool known = state_.views.Update(request.view_id(),
                                         [&](auto& view) { view.sort = request.sort_condition(); });
  response.set_result(known ? rdz::RESULT_OK : rdz::RESULT_NO_OBJECT);
  channel->send(response);
}

void EmulatedSoundLibraryService::SetSearchCondition(
    const rdz::SetSearchConditionRequest& request,
    std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::SetSearchConditionResponse response;
  const bool known = state_.views.Update(
      request.view_id(), [&](auto& view) { view.search = request.search_condition(); });
  response.set_result(known ? rdz::RESULT_OK : rdz::RESULT_NO_OBJECT);
  channel->send(response);
}

void EmulatedSoundLibraryService::CountResults(const rdz::CountResultsRequest& request,
                                               std::unique_ptr<zmqrpc::server_channel> channel) {
  // Records are computed again for each request, so the count follows the current store.
  const auto records = state_.views.Records(request.view_id(), state_.programs);
  if (!records) return SendUnknownView<rdz::CountResultsResponse>(*channel);
  rdz::CountResultsResponse response;
  response.set_result(rdz::RESULT_OK);
  response.set_count(static_cast<std::int64_t>(records->size()));
  channel->send(response);
}

void EmulatedSoundLibraryService::ReadRecords(const rdz::ReadRecordsRequest& request,
                                              std::unique_ptr<zmqrpc::server_channel> channel) {
  const auto records = state_.views.Records(request.view_id(), state_.programs);
  if (!records) return SendUnknownView<rdz::ReadRecordsResponse>(*channel);
  rdz::ReadRecordsResponse response;
  // Checked after the view, so an unknown view gives RESULT_NO_OBJECT even with negative values.
  if (request.offset() < 0 || request.limit() < 0) {
    response.set_result(rdz::RESULT_WRONG_PARAMETER);
    channel->send(response);
    return;
  }
  response.set_result(rdz::RESULT_OK);
  const auto size = static_cast<std::int64_t>(records->size());
  // With 1500 records, offset 200 and limit 2000, the limit is cut to 1000 and end is min(1500,
  // 1200) = 1200, so records 200 to 1199 go out; an offset past the end gives an empty RESULT_OK
  // reply.
  const std::int64_t end =
      std::min({size, request.offset() + std::min(request.limit(), kMaxRecordsPerRead)});
  for (std::int64_t i = request.offset(); i < end; ++i) {
    *response.add_record() = (*records)[static_cast<std::size_t>(i)];
  }
  channel->send(response);
}

void EmulatedSoundLibraryService::GetIndexOfRowID(const rdz::GetIndexOfRowIDRequest& request,
                                                  std::unique_ptr<zmqrpc::server_channel> channel) {
  const auto records = state_.views.Records(request.view_id(), state_.programs);
  if (!records) return SendUnknownView<rdz::GetIndexOfRowIDResponse>(*channel);
  std::vector<std::int32_t> positions;
  // Each range scans the whole view, so positions come out in range order and may repeat where
  // ranges overlap.
  for (const auto& [first, end] : Ranges(request.row_id())) {
    for (std::size_t i = 0; i < records->size(); ++i) {
      const std::int64_t row = (*records)[i].id();
      if (row >= first && row < end) positions.push_back(static_cast<std::int32_t>(i));
    }
  }
  // Sorting and removing repeats meets AddAsRanges' precondition. With rows in view order 40, 12,
  // 13 and the request {12, 14}, positions 1 and 2 give the index list {1, 3}.
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  rdz::GetIndexOfRowIDResponse response;
  response.set_result(rdz::RESULT_OK);
  AddAsRanges(positions, *response.mutable_index());
  channel->send(response);
}

void EmulatedSoundLibraryService::GetRowIDOfIndex(const rdz::GetRowIDOfIndexRequest& request,
                                                  std::unique_ptr<zmqrpc::server_channel> channel) {
  const auto records = state_.views.Records(request.view_id(), state_.programs);
  if (!records) return SendUnknownView<rdz::GetRowIDOfIndexResponse>(*channel);
  std::vector<std::int64_t> rows;
  const auto size = static_cast<std::int64_t>(records->size());
  for (const auto& [first, end] : Ranges(request.index())) {
    // Indices are clamped to [0, size), so parts of a range outside the view are ignored.
    for (std::int64_t i = std::max<std::int64_t>(0, first); i < std::min(end, size); ++i) {
      rows.push_back((*records)[static_cast<std::size_t>(i)].id());
    }
  }
  // The result is ordered by row id, not by position in the view, and merged into ranges.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  rdz::GetRowIDOfIndexResponse response;
  response.set_result(rdz::RESULT_OK);
  AddAsRanges(rows, *response.mutable_row_id());
  channel->send(response);
}

void EmulatedSoundLibraryService::GetRowIDVectorOfIndex(
    const rdz::GetRowIDVectorOfIndexRequest& request,
    std::unique_ptr<zmqrpc::server_channel> channel) {
  const auto records = state_.views.Records(request.view_id(), state_.programs);
  if (!records) return SendUnknownView<rdz::GetRowIDVectorOfIndexResponse>(*channel);
  rdz::GetRowIDVectorOfIndexResponse response;
  response.set_result(rdz::RESULT_OK);
  const auto size = static_cast<std::int64_t>(records->size());
  // Unlike GetRowIDOfIndex, row ids keep the request's order and are not merged, so overlapping
  // ranges repeat rows.
  for (const auto& [first, end] : Ranges(request.index())) {
    for (std::int64_t i = std::max<std::int64_t>(0, first); i < std::min(end, size); ++i) {
      response.add_row_id((*records)[static_cast<std::size_t>(i)].id());
    }
  }
  channel->send(response);
}

}  // namespace Emulator
