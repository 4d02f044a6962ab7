#pragma once

#include <cstddef>
#include <cstdint>

namespace Rivaze {

// Plays notes and MIDI on the instrument. Internal events come from the
// application itself rather than from a player.
class EventManagerBase {
 public:
  virtual ~EventManagerBase() = default;
  virtual void NoteOn(std::int32_t channel, std::int32_t note, std::int32_t velocity,
                      bool isInternal) = 0;
  virtual void NoteOff(std::int32_t channel, std::int32_t note, std::int32_t velocity,
                       bool isInternal) = 0;
  virtual void RawMidiMessage(const std::uint8_t* bytes, std::size_t length, bool isInternal) = 0;
};

}  // namespace Rivaze
