/*
 * Declares the undo-manager handlers of the emulated instrument, each overriding the matching
 * RiraDarazireZirarir::UndoService method and taking the decoded request plus ownership of the
 * channel its one reply goes out on. The constructors are inherited from ServedService.
 */
#pragma once

#include "API/Message/UndoMessages.zmqrpc.h"
#include "ServedService.h"

namespace Emulator {

// The instrument's undo manager: its status, transactions, undo and redo.
// Any other manager id is no object.
class EmulatedUndoService : public ServedService<RiraDarazireZirarir::UndoService> {
 public:
  using ServedService::ServedService;

  void ClearUndoHistory(const RiraDarazireZirarir::ClearUndoHistoryRequest& request,
                        std::unique_ptr<zmqrpc::server_channel> channel) override;
  // GetStatus alone fills a field besides the result: the current status.
  void GetStatus(const RiraDarazireZirarir::GetStatusRequest& request,
                 std::unique_ptr<zmqrpc::server_channel> channel) override;
  void BeginNewTransaction(const RiraDarazireZirarir::BeginNewTransactionRequest& request,
                           std::unique_ptr<zmqrpc::server_channel> channel) override;
  // Undo and Redo answer with the result the undo state gives; the other handlers answer RESULT_OK
  // for the right manager.
  void Undo(const RiraDarazireZirarir::UndoRequest& request,
            std::unique_ptr<zmqrpc::server_channel> channel) override;
  void Redo(const RiraDarazireZirarir::RedoRequest& request,
            std::unique_ptr<zmqrpc::server_channel> channel) override;
  void ClearFutureTransactions(const RiraDarazireZirarir::ClearFutureTransactionsRequest& request,
                               std::unique_ptr<zmqrpc::server_channel> channel) override;
  void SetDirty(const RiraDarazireZirarir::SetDirtyRequest& request,
                std::unique_ptr<zmqrpc::server_channel> channel) override;
};

}  // namespace Emulator
