// emulated-instrument: an instrument on 127.0.0.1 to run the librarian and
// the end-to-end tests against.

#include <signal.h>

#include <cerrno>
#include <ctime>
#include <exception>
#include <iostream>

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
  const timespec poll{0, 200 * 1000 * 1000};
  while (!instrument.QuitRequested()) {
    const int signal = sigtimedwait(&signals, nullptr, &poll);
    if (signal == SIGINT || signal == SIGTERM) return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  Emulator::ProgramOptions options;
  try {
    options = Emulator::ParseProgramOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::cerr << "emulated-instrument: " << e.what() << "\n" << Emulator::ProgramUsage();
    return 2;
  }
  if (options.help) {
    std::cout << Emulator::ProgramUsage();
    return 0;
  }

  const sigset_t signals = StopSignals();
  try {
    Emulator::Instrument instrument(options.instrument);
    if (options.fail_export) instrument.FailNthExport(*options.fail_export);
    if (options.fail_import) instrument.FailNthImport(*options.fail_import);
    if (options.delay_export) {
      instrument.DelayNthExport(options.delay_export->first, options.delay_export->second);
    }
    if (options.delay_import) {
      instrument.DelayNthImport(options.delay_import->first, options.delay_import->second);
    }
    instrument.SetPinging(!options.no_ping);
    instrument.SetAnswerGarbage(options.garbage);
    instrument.Start();

    // Network announcement (DNS-SD) of the bound ports belongs here, once
    // the instrument answers, and its withdrawal before Stop below.

    std::cout << "listening " << options.instrument.address << ":" << instrument.RequestPort()
              << " " << instrument.NotificationPort() << std::endl;
    WaitForStop(signals, instrument);
    instrument.Stop();
  } catch (const std::exception& e) {
    std::cerr << "emulated-instrument: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
