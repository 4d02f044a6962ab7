#pragma once

#include "API/Message/EventMessages.zmqrpc.h"
#include "ServedService.h"

namespace Emulator {

// Notes and MIDI played on the instrument; each event is written to its
// event log, as a test reads it.
class EmulatedEventService : public ServedService<RiraDarazireZirarir::EventService> {
 public:
  using ServedService::ServedService;

  void NoteOn(const RiraDarazireZirarir::NoteOnRequest& request,
              std::unique_ptr<zmqrpc::server_channel> channel) override;
  void NoteOff(const RiraDarazireZirarir::NoteOffRequest& request,
               std::unique_ptr<zmqrpc::server_channel> channel) override;
  void RawMidiMessage(const RiraDarazireZirarir::RawMidiMessageRequest& request,
                      std::unique_ptr<zmqrpc::server_channel> channel) override;
};

}  // namespace Emulator
