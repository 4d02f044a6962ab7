// Notifications a test makes the instrument send as if its objects changed.

#include "EmulatedInstrument.h"
#include "InstrumentState.h"

namespace Emulator {

// The message is taken by value, so stamping the id leaves the caller's copy alone. An unknown
// path returns false and nothing is published.
bool Instrument::PublishAbout(const std::string& path,
                              RiraDarazireZirarir::ServerPublishMessage message) {
  const std::optional<std::int64_t> id = state_->objects.IdOfPath(path);
  if (!id) return false;
  message.set_object_id(*id);
  state_->publisher.Publish(message);
  return true;
}

// Sent unchanged, including whatever object id the caller set.
void Instrument::Publish(const RiraDarazireZirarir::ServerPublishMessage& message) {
  state_->publisher.Publish(message);
}

void Instrument::BeginUndoTransaction(const std::string& name) {
  state_->undo.BeginTransaction(name);
}

RiraDarazireZirarir::UndoStatus Instrument::UndoStatus() const { return state_->undo.Status(); }

// Static: the id is a constant, not per instance.
std::int64_t Instrument::UndoManagerId() { return kUndoManagerId; }

}  // namespace Emulator
