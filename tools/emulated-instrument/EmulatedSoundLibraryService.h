/*
 * Declares the emulator's sound library service, whose handlers are split over three source files:
 * transfers, views of the program database, and whole-library tasks. Every handler owns its reply
 * channel and works on the shared state_ provided by ServedService: the program store, the views,
 * the in-memory files, the publisher, the fault sequences and the delayed-call queue. Export and
 * import can be answered late, so their reply logic sits in AnswerExport and AnswerImport, which
 * take the channel by reference. ImportFromBuffer and ImportFolder both report through
 * AddImportedRecords and, unless running dry, notify through PublishProgramsChanged.
 */
#pragma once

#include "API/Message/SoundLibraryMessages.zmqrpc.h"
#include "ServedService.h"

namespace Emulator {

// The sound database's program transfers: slot ids to row ids, export of
// stored programs and import of programs into their slots.
class EmulatedSoundLibraryService : public ServedService<RiraDarazireZirarir::SoundLibraryService> {
 public:
  using ServedService::ServedService;

  // Always answers RESULT_OK with the row ids the store finds for the uuids.
  void GetRowIdsForUuids(const RiraDarazireZirarir::GetRowIdsForUuidsRequest& request,
                         std::unique_ptr<zmqrpc::server_channel> channel) override;
  // May answer late or fail by the export fault sequence; an unknown row turns the whole reply
  // into RESULT_NO_OBJECT.
  void ExportToBuffer(const RiraDarazireZirarir::ExportToBufferRequest& request,
                      std::unique_ptr<zmqrpc::server_channel> channel) override;
  // May answer late or fail by the import fault sequence; unreadable content gives
  // RESULT_FILE_CONTENT_ERROR.
  void ImportFromBuffer(const RiraDarazireZirarir::ImportFromBufferRequest& request,
                        std::unique_ptr<zmqrpc::server_channel> channel) override;
  // Answers RESULT_OK with an empty list.
  void GetAllSampleCollectionInfo(
      const RiraDarazireZirarir::GetAllSampleCollectionInfoRequest& request,
      std::unique_ptr<zmqrpc::server_channel> channel) override;

  // Views of the program database (EmulatedSoundLibraryViews.cpp).
  void CreateView(const RiraDarazireZirarir::CreateViewRequest& request,
                  std::unique_ptr<zmqrpc::server_channel> channel) override;
  // Answers RESULT_NO_OBJECT for a view id that is not open.
  void DeleteView(const RiraDarazireZirarir::DeleteViewRequest& request,
                  std::unique_ptr<zmqrpc::server_channel> channel) override;
  // Replaces the whole column list of an open view; an empty list clears it.
  void SetReadColumns(const RiraDarazireZirarir::SetReadColumnsRequest& request,
                      std::unique_ptr<zmqrpc::server_channel> channel) override;
  // The three setters each replace one part of a view's definition and report an unknown id as
  // RESULT_NO_OBJECT.
  void SetSortCondition(const RiraDarazireZirarir::SetSortConditionRequest& request,
                        std::unique_ptr<zmqrpc::server_channel> channel) override;
  void SetSearchCondition(const RiraDarazireZirarir::SetSearchConditionRequest& request,
                          std::unique_ptr<zmqrpc::server_channel> channel) override;
  // The count is taken from records computed again at each call.
  void CountResults(const RiraDarazireZirarir::CountResultsRequest& request,
                    std::unique_ptr<zmqrpc::server_channel> channel) override;
  // Rejects a negative offset or limit, and sends at most 1000 records per read.
  void ReadRecords(const RiraDarazireZirarir::ReadRecordsRequest& request,
                   std::unique_ptr<zmqrpc::server_channel> channel) override;
  // Turns row-id ranges into ranges of positions in the view.
  void GetIndexOfRowID(const RiraDarazireZirarir::GetIndexOfRowIDRequest& request,
                       std::unique_ptr<zmqrpc::server_channel> channel) override;
  // Turns index ranges into merged, sorted row-id ranges.
  void GetRowIDOfIndex(const RiraDarazireZirarir::GetRowIDOfIndexRequest& request,
                       std::unique_ptr<zmqrpc::server_channel> channel) override;
  // Turns index ranges into row ids in request order, one per valid index, unmerged.
  void GetRowIDVectorOfIndex(const RiraDarazireZirarir::GetRowIDVectorOfIndexRequest& request,
                             std::unique_ptr<zmqrpc::server_channel> channel) override;

  // Whole-library tasks over the programs and the user storage
  // (EmulatedSoundLibraryTasks.cpp).
  void ImportFolder(const RiraDarazireZirarir::ImportFolderRequest& request,
                    std::unique_ptr<zmqrpc::server_channel> channel) override;
  // Writes one program file per slot and stops at the first failed write.
  void ExportAll(const RiraDarazireZirarir::ExportAllRequest& request,
                 std::unique_ptr<zmqrpc::server_channel> channel) override;
  // Exports the slots whose row ids fall in the requested ranges, as whole programs or as object
  // info only.
  void ExportLibrary(const RiraDarazireZirarir::ExportLibraryRequest& request,
                     std::unique_ptr<zmqrpc::server_channel> channel) override;
  // Answers RESULT_OK only when no sound list is named; the two bundle and list exports write no
  // files.
  void ExportSoundList(const RiraDarazireZirarir::ExportSoundListRequest& request,
                       std::unique_ptr<zmqrpc::server_channel> channel) override;
  void ExportSoundListBundle(const RiraDarazireZirarir::ExportSoundListBundleRequest& request,
                             std::unique_ptr<zmqrpc::server_channel> channel) override;
  // Reports each matched slot with its name unchanged.
  void UpdateProgramInPerformance(
      const RiraDarazireZirarir::UpdateProgramInPerformanceRequest& request,
      std::unique_ptr<zmqrpc::server_channel> channel) override;
  // Reports every slot's row as a finished one-row range.
  void PerformSoundConversionTasks(
      const RiraDarazireZirarir::PerformSoundConversionTasksRequest& request,
      std::unique_ptr<zmqrpc::server_channel> channel) override;
  // Returns a one-line text with the report type and the slot count.
  void GenerateReport(const RiraDarazireZirarir::GenerateReportRequest& request,
                      std::unique_ptr<zmqrpc::server_channel> channel) override;
  // The three multi-sample requests answer RESULT_OK and change nothing.
  void GetCollectionMultiSampleList(
      const RiraDarazireZirarir::GetCollectionMultiSampleListRequest& request,
      std::unique_ptr<zmqrpc::server_channel> channel) override;
  void GetMultiSampleRemapTable(const RiraDarazireZirarir::GetMultiSampleRemapTableRequest& request,
                                std::unique_ptr<zmqrpc::server_channel> channel) override;
  void RemapMultiSampleReferences(
      const RiraDarazireZirarir::RemapMultiSampleReferencesRequest& request,
      std::unique_ptr<zmqrpc::server_channel> channel) override;

 private:
  // Lists the stored programs as the records an import updated.
  static void AddImportedRecords(
      const std::vector<StoredProgram>& programs,
      google::protobuf::RepeatedPtrField<RiraDarazireZirarir::ImportedRecord>& records);
  // Tells the clients that these programs changed, and every open view that
  // its rows may have.
  void PublishProgramsChanged(const std::vector<StoredProgram>& programs);
  // Tells every open view that its rows may have changed.
  void PublishViewsUpdated();

  // A failing answer carries only RESULT_GENERIC_FAILURE; the request is never read then.
  void AnswerExport(const RiraDarazireZirarir::ExportToBufferRequest& request, bool fail,
                    zmqrpc::server_channel& channel);
  // Both Answer methods send exactly one reply on the channel they are given.
  void AnswerImport(const RiraDarazireZirarir::ImportFromBufferRequest& request, bool fail,
                    zmqrpc::server_channel& channel);
};

}  // namespace Emulator
