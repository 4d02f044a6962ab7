/*
 * Turns the program's argument list into a ProgramOptions and provides the usage text that
 * describes those options. Arguments are read left to right. An option that takes a value consumes
 * the next argument. Numbers must be whole decimal strings within a fixed range. Any bad, unknown
 * or value-less option throws std::invalid_argument with a message meant for the user, so parsing
 * stops at the first error.
 */
#include "ProgramOptions.h"

#include <charconv>
#include <stdexcept>

namespace Emulator {

namespace {

// The whole text must be a number: std::from_chars rejects leading spaces and a '+'. A trailing
// remainder such as the "x" in "12x" leaves `end` short of the text's end, so the call throws.
// Both bounds are inclusive.
long ParseNumber(const std::string& option, const std::string& text, long low, long high) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    throw std::invalid_argument(option + " wants a number from " + std::to_string(low) + " to " +
                                std::to_string(high) + ", not \"" + text + "\"");
  }
  return value;
}

// "N:MS"
std::pair<int, int> ParseDelay(const std::string& option, const std::string& text) {
  // The text is split at the first colon, so "3:250" gives {3, 250}. "3" throws because it has no
  // colon. "3:1:2" throws because "1:2" is not a number.
  const auto colon = text.find(':');
  if (colon == std::string::npos) throw std::invalid_argument(option + " wants N:MILLISECONDS");
  return {static_cast<int>(ParseNumber(option, text.substr(0, colon), 1, 1000000)),
          static_cast<int>(ParseNumber(option, text.substr(colon + 1), 0, 3600000))};
}

// The text must be exactly three non-empty runs of digits separated by dots. "3.1.2" passes. "3.1"
// has only two parts, "3..2" has an empty part, and "3.1." ends without a digit, so all three
// fail.
bool IsFirmwareVersion(const std::string& text) {
  int parts = 1;
  bool digit = false;
  for (const char c : text) {
    if (c == '.') {
      if (!digit) return false;
      ++parts;
      digit = false;
    } else if (c >= '0' && c <= '9') {
      digit = true;
    } else {
      return false;
    }
  }
  return digit && parts == 3;
}

}  // namespace

ProgramOptions ParseProgramOptions(const std::vector<std::string>& arguments) {
  ProgramOptions options;
  options.instrument.port = kDefaultProgramPort;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    // The lambda advances `i` past the value it returns, so the loop does not read that value
    // again as an option. An option in last position throws.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= arguments.size()) throw std::invalid_argument(option + " wants a value");
      return arguments[++i];
    };
    if (option == "--help" || option == "-h") {
      options.help = true;
    } else if (option == "--port") {
      // The range stops at 65534 so that the notification port P+1 still fits in 16 bits. A value
      // of 0 is allowed, and the port is then picked at bind time.
      options.instrument.port = static_cast<std::uint16_t>(ParseNumber(option, value(), 0, 65534));
    } else if (option == "--address") {
      options.instrument.address = value();
    } else if (option == "--firmware") {
      // The value is stored before it is checked, but the throw abandons the whole options object.
      options.instrument.firmware_version = value();
      if (!IsFirmwareVersion(options.instrument.firmware_version)) {
        throw std::invalid_argument("--firmware wants X.Y.Z, not \"" +
                                    options.instrument.firmware_version + "\"");
      }
    } else if (option == "--log") {
      options.instrument.log_file = value();
    } else if (option == "--ping-interval") {
      options.instrument.ping_interval_ms =
          static_cast<int>(ParseNumber(option, value(), 1, 60000));
    } else if (option == "--fail-export") {
      options.fail_export = static_cast<int>(ParseNumber(option, value(), 1, 1000000));
    } else if (option == "--fail-import") {
      options.fail_import = static_cast<int>(ParseNumber(option, value(), 1, 1000000));
    } else if (option == "--delay-export") {
      options.delay_export = ParseDelay(option, value());
    } else if (option == "--delay-import") {
      options.delay_import = ParseDelay(option, value());
    } else if (option == "--fail-method") {
      options.failing_methods.push_back(value());
    } else if (option == "--hide-object") {
      options.hidden_objects.push_back(value());
    } else if (option == "--refuse") {
      options.refusal = value();
    } else if (option == "--synth-stopped") {
      options.synth_stopped = true;
    } else if (option == "--product-code") {
      options.instrument.product_code = value();
    } else if (option == "--no-ping") {
      options.no_ping = true;
    } else if (option == "--garbage") {
      options.garbage = true;
    } else {
      // An unknown option throws even after --help, because --help only sets a flag and parsing
      // continues.
      throw std::invalid_argument("unknown option \"" + option + "\"");
    }
  }
  return options;
}

// The defaults listed here are only text and must be kept in step with the parsing code and the
// instrument's own defaults by hand.
std::string ProgramUsage() {
  return "usage: emulated-instrument [options]\n"
         "  --port P             requests on P, notifications on P+1 (default 50000; 0 picks)\n"
         "  --address A          loopback address to bind (default 127.0.0.1)\n"
         "  --firmware X.Y.Z     firmware version to report (default 3.1.2)\n"
         "  --log FILE           append every served request to FILE, one per line\n"
         "  --ping-interval MS   time between server pings (default 1000)\n"
         "  --fail-export N      the Nth program export fails\n"
         "  --delay-export N:MS  the Nth program export is answered MS late\n"
         "  --fail-import N      the Nth program import fails\n"
         "  --delay-import N:MS  the Nth program import is answered MS late\n"
         "  --fail-method S.M    answer every S.M request with RESULT_GENERIC_FAILURE\n"
         "  --hide-object PATH   the object at PATH and below cannot be found\n"
         "  --refuse REASON      refuse every client with REASON\n"
         "  --synth-stopped      report the sound engine as not running\n"
         "  --product-code CODE  model code to report (default w52736)\n"
         "  --no-ping            send no server pings\n"
         "  --garbage            answer every request with unreadable bytes\n"
         "Prints \"listening ADDRESS:P P+1\" once bound; stops on SIGINT or SIGTERM.\n";
}

}  // namespace Emulator
