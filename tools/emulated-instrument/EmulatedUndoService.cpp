/*
 * Answers each undo-manager request by running one operation on the shared state_.undo and sending
 * exactly one response back on the request's channel. Every handler goes through Serve, which
 * checks the manager id first, so a request for any other manager gets RESULT_NO_OBJECT and leaves
 * the history untouched. Clearing the history, beginning a transaction, clearing future
 * transactions and marking dirty answer RESULT_OK; Undo and Redo pass on what the undo state
 * returns.
 */
#include "EmulatedUndoService.h"

namespace Emulator {

namespace rdz = RiraDarazireZirarir;

namespace {

// Answers RESULT_NO_OBJECT for another manager, else what `act` gives.
template <class Response, class Request, class Act>
void Serve(const Request& request, std::unique_ptr<zmqrpc::server_channel>& channel, Act&& act) {
  Response response;
  // kUndoManagerId is the only manager this instrument answers for; the id is checked before `act`
  // runs, so a wrong id changes nothing.
  if (request.undo_manager_id() != kUndoManagerId) {
    response.set_result(rdz::RESULT_NO_OBJECT);
  } else {
    // `act` may fill fields of the response before returning its result, as GetStatus does with
    // the status.
    response.set_result(act(response));
  }
  // The reply goes out on every path, so no request is left unanswered.
  channel->send(response);
}

}  // namespace

void EmulatedUndoService::ClearUndoHistory(const rdz::ClearUndoHistoryRequest& request,
                                           std::unique_ptr<zmqrpc::server_channel> channel) {
  Serve<rdz::ClearUndoHistoryResponse>(request, channel, [&](auto&) {
    state_.undo.Clear();
    return rdz::RESULT_OK;
  });
}

void EmulatedUndoService::GetStatus(const rdz::GetStatusRequest& request,
                                    std::unique_ptr<zmqrpc::server_channel> channel) {
  Serve<rdz::GetStatusResponse>(request, channel, [&](rdz::GetStatusResponse& response) {
    *response.mutable_status() = state_.undo.Status();
    return rdz::RESULT_OK;
  });
}

void EmulatedUndoService::BeginNewTransaction(const rdz::BeginNewTransactionRequest& request,
                                              std::unique_ptr<zmqrpc::server_channel> channel) {
  Serve<rdz::BeginNewTransactionResponse>(request, channel, [&](auto&) {
    // The action name from the request goes with the new transaction.
    state_.undo.BeginTransaction(request.action_name());
    return rdz::RESULT_OK;
  });
}

void EmulatedUndoService::Undo(const rdz::UndoRequest& request,
                               std::unique_ptr<zmqrpc::server_channel> channel) {
  // With one transaction open at a time, the current one is the last one.
  Serve<rdz::UndoResponse>(request, channel, [&](auto&) { return state_.undo.Undo(); });
}

void EmulatedUndoService::Redo(const rdz::RedoRequest& request,
                               std::unique_ptr<zmqrpc::server_channel> channel) {
  Serve<rdz::RedoResponse>(request, channel, [&](auto&) { return state_.undo.Redo(); });
}

void EmulatedUndoService::ClearFutureTransactions(
    const rdz::ClearFutureTransactionsRequest& request,
    std::unique_ptr<zmqrpc::server_channel> channel) {
  Serve<rdz::ClearFutureTransactionsResponse>(request, channel, [&](auto&) {
    state_.undo.ClearFuture();
    return rdz::RESULT_OK;
  });
}

void EmulatedUndoService::SetDirty(const rdz::SetDirtyRequest& request,
                                   std::unique_ptr<zmqrpc::server_channel> channel) {
  Serve<rdz::SetDirtyResponse>(request, channel, [&](auto&) {
    state_.undo.SetDirty();
    return rdz::RESULT_OK;
  });
}

}  // namespace Emulator
