#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "EmulatedInstrument.h"

namespace Emulator {

// The command line of the emulated-instrument program.
struct ProgramOptions {
  Instrument::Options instrument;
  std::optional<int> fail_export, fail_import;
  std::optional<std::pair<int, int>> delay_export, delay_import;  // N, milliseconds
  std::vector<std::string> failing_methods;                       // "Service.Method"
  std::vector<std::string> hidden_objects;
  std::optional<std::string> refusal;
  bool synth_stopped = false;
  bool no_ping = false;
  bool garbage = false;
  bool help = false;
};

// The instrument program's default request port, as on a real instrument.
inline constexpr std::uint16_t kDefaultProgramPort = 50000;

// Throws std::invalid_argument with a message for the user on a bad line.
ProgramOptions ParseProgramOptions(const std::vector<std::string>& arguments);

std::string ProgramUsage();

}  // namespace Emulator
