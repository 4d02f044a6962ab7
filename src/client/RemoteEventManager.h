#pragma once

#include "model/EventManagerBase.h"

namespace Rivaze {

class Client;

// Plays notes and MIDI on the instrument. Every event is sent without
// waiting: a key played on screen must never stall on the connection, and a
// lost event is not repeated.
class RemoteEventManager : public EventManagerBase {
 public:
  explicit RemoteEventManager(Client& client) : client_(client) {}

  void NoteOn(std::int32_t channel, std::int32_t note, std::int32_t velocity,
              bool isInternal) override;
  void NoteOff(std::int32_t channel, std::int32_t note, std::int32_t velocity,
               bool isInternal) override;
  // Nothing for null bytes with a length.
  void RawMidiMessage(const std::uint8_t* bytes, std::size_t length, bool isInternal) override;

 private:
  Client& client_;
};

}  // namespace Rivaze
