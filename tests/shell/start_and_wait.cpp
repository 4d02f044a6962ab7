// Starts the program its arguments name through the tests' launcher, says
// the program's pid on a line of its own and waits to be killed: the
// launcher's test kills it and looks whether the program went with it. With
// --from-thread the program is started from a thread that has ended before
// the pid is said.

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/ProgramLauncher.h"

int main(int argc, char** argv) {
  const bool fromThread = argc > 1 && std::string(argv[1]) == "--from-thread";
  const std::vector<std::string> arguments(argv + 1 + (fromThread ? 1 : 0), argv + argc);
  Rivaze::testing::StartedProgram started;
  if (fromThread)
    std::thread([&] { started = Rivaze::testing::StartProgram(arguments); }).join();
  else
    started = Rivaze::testing::StartProgram(arguments);
  if (started.pid <= 0) {
    std::fprintf(stderr, "%s\n", started.error.c_str());
    return 1;
  }
  std::printf("%d\n", static_cast<int>(started.pid));
  std::fflush(stdout);
  // Killed long before; the limit only keeps a forgotten one from staying.
  std::this_thread::sleep_for(std::chrono::minutes(2));
  return 0;
}
