// emulated-instrument: an instrument on 127.0.0.1 to run the librarian and
// the end-to-end tests against.

#include <signal.h>

#include <cerrno>
#include <ctime>
#include <exception>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Announcement.h"
#include "EmulatedInstrument.h"
#include "ProgramOptions.h"

namespace {

// Blocks the stop signals in every thread (the transport's included, so
// they are made after this) and takes them here instead.
sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

// Returns when a stop signal arrives or a client asked the instrument to quit.
void WaitForStop(const sigset_t& signals, const Emulator::Instrument& instrument) {
  // The 200 ms timeout bounds how long a client's quit request waits to be noticed; on timeout
  // sigtimedwait returns -1 and the loop checks QuitRequested again.
  const timespec poll{0, 200 * 1000 * 1000};
  while (!instrument.QuitRequested()) {
    const int signal = sigtimedwait(&signals, nullptr, &poll);
    if (signal == SIGINT || signal == SIGTERM) return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  Emulator::ProgramOptions options;
  // The arguments without the program name.
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // The publish option is handled apart from ParseProgramOptions, and its usage text is printed
  // together with the program's.
  const std::optional<std::string> announced = Emulator::TakePublishOption(arguments);
  try {
    options = Emulator::ParseProgramOptions(arguments);
  } catch (const std::exception& e) {
    std::cerr << "emulated-instrument: " << e.what() << "\n"
              << Emulator::ProgramUsage() << Emulator::PublishUsage();
    // Exit status is 2 for bad arguments, 1 for a failure after startup began, and 0 otherwise.
    return 2;
  }
  if (options.help) {
    std::cout << Emulator::ProgramUsage() << Emulator::PublishUsage();
    return 0;
  }

  const sigset_t signals = StopSignals();
  try {
    Emulator::Instrument instrument(options.instrument);
    // Every fault and behaviour switch is set before Start, so it holds from the first request the
    // instrument answers.
    if (options.fail_export) instrument.FailNthExport(*options.fail_export);
    if (options.fail_import) instrument.FailNthImport(*options.fail_import);
    if (options.delay_export) {
      instrument.DelayNthExport(options.delay_export->first, options.delay_export->second);
    }
    if (options.delay_import) {
      instrument.DelayNthImport(options.delay_import->first, options.delay_import->second);
    }
    for (const auto& method : options.failing_methods) instrument.SetMethodFailing(method, true);
    for (const auto& path : options.hidden_objects) {
      // An unknown path becomes an exception, which the catch below turns into exit status 1.
      if (!instrument.SetObjectHidden(path, true)) {
        throw std::invalid_argument("--hide-object: no object \"" + path + "\"");
      }
    }
    if (options.refusal) instrument.SetRefusingClients(true, *options.refusal);
    instrument.SetSynthRunning(!options.synth_stopped);
    instrument.SetPinging(!options.no_ping);
    instrument.SetAnswerGarbage(options.garbage);
    instrument.Start();

    std::cout << "listening " << options.instrument.address << ":" << instrument.RequestPort()
              << " " << instrument.NotificationPort() << std::endl;
    // Announced once the instrument answers, withdrawn before it stops.
    std::optional<Emulator::Announcement> announcement;
    if (announced) {
      announcement.emplace(*announced, instrument.RequestPort());
      // A missing or refused announcement is only reported; the instrument keeps serving either
      // way.
      const auto outcome = announcement->WaitForOutcome(10000);
      if (!outcome)
        std::cerr << "emulated-instrument: no answer from the DNS-SD daemon" << std::endl;
      else if (!outcome->published)
        std::cerr << "emulated-instrument: not announced: " << outcome->text << std::endl;
      else
        std::cout << "published " << outcome->text << std::endl;
    }
    WaitForStop(signals, instrument);
    announcement.reset();
    instrument.Stop();
  } catch (const std::exception& e) {
    std::cerr << "emulated-instrument: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
