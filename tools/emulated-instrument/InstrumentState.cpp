#include "InstrumentState.h"

namespace Emulator {

namespace {

// Firmware before major version 3 keeps its settings in the older layout.
bool IsOldFirmware(const std::string& version) {
  int major = 0;
  for (const char c : version) {
    if (c < '0' || c > '9') break;
    major = major * 10 + (c - '0');
    if (major >= 3) return false;
  }
  return true;
}

}  // namespace

InstrumentState::InstrumentState(const Instrument::Options& options)
    : api_name(options.api_name),
      api_version(options.api_version),
      product_code(options.product_code),
      firmware_version(options.firmware_version),
      objects(programs, publisher, IsOldFirmware(firmware_version)) {}

}  // namespace Emulator
