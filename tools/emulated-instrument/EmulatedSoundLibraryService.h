#pragma once

#include "API/Message/SoundLibraryMessages.zmqrpc.h"
#include "ServedService.h"

namespace Emulator {

// The sound database's program transfers: slot ids to row ids, export of
// stored programs and import of programs into their slots.
class EmulatedSoundLibraryService : public ServedService<RiraDarazireZirarir::SoundLibraryService> {
 public:
  using ServedService::ServedService;

  void GetRowIdsForUuids(const RiraDarazireZirarir::GetRowIdsForUuidsRequest& request,
                         std::unique_ptr<zmqrpc::server_channel> channel) override;
  void ExportToBuffer(const RiraDarazireZirarir::ExportToBufferRequest& request,
                      std::unique_ptr<zmqrpc::server_channel> channel) override;
  void ImportFromBuffer(const RiraDarazireZirarir::ImportFromBufferRequest& request,
                        std::unique_ptr<zmqrpc::server_channel> channel) override;
  void GetAllSampleCollectionInfo(
      const RiraDarazireZirarir::GetAllSampleCollectionInfoRequest& request,
      std::unique_ptr<zmqrpc::server_channel> channel) override;

 private:
  void AnswerExport(const RiraDarazireZirarir::ExportToBufferRequest& request, bool fail,
                    zmqrpc::server_channel& channel);
  void AnswerImport(const RiraDarazireZirarir::ImportFromBufferRequest& request, bool fail,
                    zmqrpc::server_channel& channel);
};

}  // namespace Emulator
