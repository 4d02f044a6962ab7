#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <boost/shared_ptr.hpp>

#include "API/Message/UndoStatus.pb.h"
#include "client/ServerMessageListener.h"
#include "model/UndoManagerBase.h"

namespace Rivaze {

class Client;
class ClientSession;

// The client's side of one of the instrument's undo managers: it mirrors
// what can be undone and redone (answered without asking) and forwards the
// commands. All objects that name the same manager share one.
//
// Threads: commands and reads on the application thread; the receive thread
// rewrites the mirror on undo_status_changed and then tells the listeners.
class RemoteUndoManager : public UndoManagerBase, public ServerMessageListener {
 public:
  // The one manager of that id on that connection while anybody holds it; a
  // new one (which asks for its status) otherwise. Safe from any thread but
  // a transport worker; two threads asking at once get the same manager.
  static boost::shared_ptr<RemoteUndoManager> Get(Client& client,
                                                  const std::shared_ptr<ClientSession>& session,
                                                  std::int64_t undo_manager_id);
  // How many managers the registry knows alive, for tests.
  static std::size_t CountRegistered();

  ~RemoteUndoManager() override;

  std::int64_t GetUndoManagerId() const { return undoManagerId_; }

  void ClearUndoHistory() override;
  void BeginNewTransaction(const std::string& name) override;
  bool CanUndo() const override;
  std::string GetUndoDescription() const override;
  bool Undo() override;
  bool UndoCurrentTransaction() override;
  bool CanRedo() const override;
  std::string GetRedoDescription() const override;
  bool Redo() override;
  void ClearFutureTransactions() override;
  bool IsDirty() const override;
  // Dirty at once, whether or not the instrument hears of it.
  void SetDirty() override;

  void OnServerMessage(const RiraDarazireZirarir::ServerPublishMessage& message) override;

 private:
  RemoteUndoManager(Client& client, std::shared_ptr<ClientSession> session,
                    std::int64_t undo_manager_id);

  void TakeStatus(const RiraDarazireZirarir::UndoStatus& status);
  bool Undo(bool currentTransactionOnly);

  Client& client_;
  const std::shared_ptr<ClientSession> session_;
  const std::int64_t undoManagerId_;
  mutable std::mutex statusLock_;
  RiraDarazireZirarir::UndoStatus status_;
};

}  // namespace Rivaze
