/*
 * Keeps one client-side mirror per undo manager and connection, handed out through a process-wide
 * registry of weak pointers, so the registry itself never keeps a manager alive. Get looks up the
 * (session, id) pair and otherwise constructs a manager; the constructor fetches the status with a
 * blocking request and registers the manager as a server-message listener, and the destructor
 * removes its own entry and listener. Reads such as CanUndo answer from the mirror under
 * statusLock_, which OnServerMessage rewrites on each status change before notifying listeners.
 * Commands go out as blocking requests through Ask, while SetDirty updates the mirror first and
 * sends without waiting.
 */
#include "client/RemoteUndoManager.h"

#include <map>

#include <boost/weak_ptr.hpp>

#include "client/Client.h"
#include "client/SendWithoutWaiting.h"

namespace Rivaze {

namespace rdz = RiraDarazireZirarir;

namespace {

// By the time the destructor runs the weak pointer has already expired, so the raw address is what
// lets a manager recognise its own entry.
struct RegistryEntry {
  boost::weak_ptr<RemoteUndoManager> manager;
  // Which manager the entry names, so that a dying one erases only its own.
  const RemoteUndoManager* address = nullptr;
};

// Keyed by connection too: two connections (of one client or of two) may
// each know a manager of one id.
using RegistryKey = std::pair<const ClientSession*, std::int64_t>;

// Every find, insert and erase on entries happens under mutex: Get, CountRegistered and the
// destructor all take it.
struct Registry {
  std::mutex mutex;
  std::map<RegistryKey, RegistryEntry> entries;
};

// A function-local static, so it is built on first use and is not subject to the order in which
// globals are initialised.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// One waiting request; false on any failure or a result other than OK.
template <class Request, class Response>
bool Ask(const std::shared_ptr<ClientSession>& session,
         void (rdz::UndoService_Stub::*method)(const Request&, Response*, std::int32_t),
         const Request& request, Response& response, std::int32_t deadline_ms) {
  // A missing session or stub counts as failure without sending anything; any exception from the
  // call, such as a time-out, is also turned into false.
  if (!session || !session->undo_service) return false;
  try {
    ((*session->undo_service).*method)(request, &response, deadline_ms);
  } catch (...) {
    return false;
  }
  // The call returned, so success now depends only on the instrument's result code.
  return response.result() == rdz::RESULT_OK;
}

// Only the manager id is common to every request; callers set the other fields afterwards.
template <class Request>
Request ForManager(std::int64_t id) {
  Request request;
  request.set_undo_manager_id(id);
  return request;
}

}  // namespace

boost::shared_ptr<RemoteUndoManager> RemoteUndoManager::Get(
    Client& client, const std::shared_ptr<ClientSession>& session, std::int64_t undo_manager_id) {
  Registry& registry = TheRegistry();
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    // The raw session pointer is part of the key, so the same id on another connection gets its
    // own manager.
    const auto found = registry.entries.find({session.get(), undo_manager_id});
    if (found != registry.entries.end()) {
      // An entry whose manager has expired falls through and is replaced below.
      if (auto alive = found->second.manager.lock()) return alive;
    }
  }
  // Made without the lock: it asks the instrument for its status.
  boost::shared_ptr<RemoteUndoManager> made(
      new RemoteUndoManager(client, session, undo_manager_id));
  boost::shared_ptr<RemoteUndoManager> result;
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    // operator[] inserts an empty entry when none exists; its weak pointer then locks to null and
    // the new manager is stored.
    RegistryEntry& entry = registry.entries[{session.get(), undo_manager_id}];
    // Another thread may have made one meanwhile: the first stays, so that
    // every object shares one manager.
    result = entry.manager.lock();
    if (!result) {
      entry.manager = made;
      entry.address = made.get();
      result = made;
    }
  }
  // A manager made in vain goes here, outside the lock its destructor takes.
  made.reset();
  return result;
}

std::size_t RemoteUndoManager::CountRegistered() {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  std::size_t count = 0;
  // An entry whose manager has expired but whose destructor has not yet erased it is not counted.
  for (const auto& [id, entry] : registry.entries) count += entry.manager.expired() ? 0 : 1;
  return count;
}

// When GetStatus fails, status_ keeps the protobuf defaults: nothing to undo or redo, not dirty,
// empty descriptions.
RemoteUndoManager::RemoteUndoManager(Client& client, std::shared_ptr<ClientSession> session,
                                     std::int64_t undo_manager_id)
    : client_(client), session_(std::move(session)), undoManagerId_(undo_manager_id) {
  auto request = ForManager<rdz::GetStatusRequest>(undoManagerId_);
  rdz::GetStatusResponse response;
  if (Ask(session_, &rdz::UndoService_Stub::GetStatus, request, response,
          client_.request_time_limit_ms.load())) {
    TakeStatus(response.status());
  }
  // Listens also when the status could not be had: a later change still comes.
  if (session_) client_.AddServerMessageListener(*session_, undoManagerId_, this);
}

RemoteUndoManager::~RemoteUndoManager() {
  {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const auto found = registry.entries.find({session_.get(), undoManagerId_});
    // The entry may already name a newer manager of the same id.
    if (found != registry.entries.end() && found->second.address == this) {
      registry.entries.erase(found);
    }
  }
  client_.RemoveServerMessageListener(undoManagerId_, this);
}

void RemoteUndoManager::TakeStatus(const rdz::UndoStatus& status) {
  std::lock_guard<std::mutex> lock(statusLock_);
  status_ = status;
}

// Runs on the receive thread; the mirror is rewritten before SendChangeMessage so that listeners
// reading CanUndo or the descriptions see the new status. Other message kinds are ignored.
void RemoteUndoManager::OnServerMessage(const rdz::ServerPublishMessage& message) {
  if (message.server_message_type_case() != rdz::ServerPublishMessage::kUndoStatusChanged) return;
  TakeStatus(message.undo_status_changed().status());
  SendChangeMessage();
}

// The outcome is dropped, and this call does not touch the mirror; it changes when a new status
// reaches OnServerMessage.
void RemoteUndoManager::ClearUndoHistory() {
  auto request = ForManager<rdz::ClearUndoHistoryRequest>(undoManagerId_);
  rdz::ClearUndoHistoryResponse response;
  Ask(session_, &rdz::UndoService_Stub::ClearUndoHistory, request, response,
      client_.request_time_limit_ms.load());
}

void RemoteUndoManager::BeginNewTransaction(const std::string& name) {
  auto request = ForManager<rdz::BeginNewTransactionRequest>(undoManagerId_);
  request.set_action_name(name);
  rdz::BeginNewTransactionResponse response;
  Ask(session_, &rdz::UndoService_Stub::BeginNewTransaction, request, response,
      client_.request_time_limit_ms.load());
}

bool RemoteUndoManager::CanUndo() const {
  std::lock_guard<std::mutex> lock(statusLock_);
  return status_.can_undo();
}

std::string RemoteUndoManager::GetUndoDescription() const {
  std::lock_guard<std::mutex> lock(statusLock_);
  return status_.undo_description();
}

// Undo and Redo use the long time limit; they return true only when the instrument answered
// RESULT_OK.
bool RemoteUndoManager::Undo(bool currentTransactionOnly) {
  auto request = ForManager<rdz::UndoRequest>(undoManagerId_);
  request.set_current_transaction_only(currentTransactionOnly);
  rdz::UndoResponse response;
  return Ask(session_, &rdz::UndoService_Stub::Undo, request, response,
             client_.long_request_time_limit_ms.load());
}

// Undo() undoes without the current-transaction restriction; UndoCurrentTransaction passes true
// instead.
bool RemoteUndoManager::Undo() { return Undo(false); }

bool RemoteUndoManager::UndoCurrentTransaction() { return Undo(true); }

bool RemoteUndoManager::CanRedo() const {
  std::lock_guard<std::mutex> lock(statusLock_);
  return status_.can_redo();
}

std::string RemoteUndoManager::GetRedoDescription() const {
  std::lock_guard<std::mutex> lock(statusLock_);
  return status_.redo_description();
}

bool RemoteUndoManager::Redo() {
  auto request = ForManager<rdz::RedoRequest>(undoManagerId_);
  rdz::RedoResponse response;
  return Ask(session_, &rdz::UndoService_Stub::Redo, request, response,
             client_.long_request_time_limit_ms.load());
}

void RemoteUndoManager::ClearFutureTransactions() {
  auto request = ForManager<rdz::ClearFutureTransactionsRequest>(undoManagerId_);
  rdz::ClearFutureTransactionsResponse response;
  Ask(session_, &rdz::UndoService_Stub::ClearFutureTransactions, request, response,
      client_.request_time_limit_ms.load());
}

bool RemoteUndoManager::IsDirty() const {
  std::lock_guard<std::mutex> lock(statusLock_);
  return status_.is_dirty();
}

// The mirror is marked dirty and the lock released before sending, so IsDirty is true at once;
// with no session the stub passed is null and the send does nothing.
void RemoteUndoManager::SetDirty() {
  {
    std::lock_guard<std::mutex> lock(statusLock_);
    status_.set_is_dirty(true);
  }
  SendWithoutWaiting<rdz::SetDirtyResponse>(
      session_ ? session_->undo_service.get() : nullptr, &rdz::UndoService_Stub::SetDirty,
      ForManager<rdz::SetDirtyRequest>(undoManagerId_), client_.request_time_limit_ms.load());
}

}  // namespace Rivaze
