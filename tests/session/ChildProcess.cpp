/*
 * Starts a program with this process's environment plus the given changes, its output and errors
 * merged into one file. The first wait that sees the program end records its status. From then on,
 * waits return that record, signals are not sent and Stop does nothing. The destructor stops a
 * program that still runs.
 */
#include "ChildProcess.h"

#include <stdexcept>

#include "support/ProgramLauncher.h"

namespace Rivaze::testing {

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const std::string& outputFile,
                           const std::map<std::string, std::string>& environment) {
  std::map<std::string, std::string> variables;
  // Each entry is split at its first '='; entries without one are dropped, and a later entry with
  // the same name wins.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const auto equals = text.find('=');
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : environment) {
    // An empty value removes the name, so a variable can never be passed set but empty.
    if (value.empty())
      variables.erase(name);
    else
      variables[name] = value;
  }
  ProgramSetup setup;
  setup.errors = Errors::kMerged;
  setup.outputFile = outputFile;
  setup.environment.emplace();
  for (const auto& [name, value] : variables) setup.environment->push_back(name + "=" + value);
  const StartedProgram started = StartProgram(arguments, setup);
  // A pid of zero or less means the start failed; the launcher's error text becomes the exception.
  if (started.pid <= 0) throw std::runtime_error(started.error);
  pid_ = started.pid;
}

ChildProcess::~ChildProcess() { Stop(); }

bool ChildProcess::Running() { return !WaitForExit(std::chrono::milliseconds(0)); }

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds limit) {
  if (status_ || pid_ <= 0) return status_;
  status_ = WaitForChild(pid_, limit);
  return status_;
}

void ChildProcess::Signal(int signal) {
  if (pid_ > 0 && !status_) SignalChild(pid_, signal);
}

void ChildProcess::Stop(std::chrono::milliseconds limit) {
  if (pid_ <= 0 || WaitForExit(std::chrono::milliseconds(0))) return;
  status_ = EndChild(pid_, limit);
}

}  // namespace Rivaze::testing
