#include "InstrumentState.h"

#include <chrono>
#include <thread>

namespace Emulator {

InstrumentState::InstrumentState(std::string firmware) : firmware_version(std::move(firmware)) {}

void InstrumentState::Pause(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!stopping && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace Emulator
