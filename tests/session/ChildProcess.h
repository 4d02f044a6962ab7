#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Rivaze::testing {

// A program started as its own process, in a process group of its own, its
// output and errors going to a file; it is stopped, with whatever it
// started, when this is destroyed, and ends with this test program however
// that ends (support/ProgramLauncher.h).
class ChildProcess {
 public:
  // `environment` adds to (or, with an empty value, removes from) this
  // process's environment.
  ChildProcess(const std::vector<std::string>& arguments, const std::string& outputFile,
               const std::map<std::string, std::string>& environment = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  bool Running();
  // The exit status, or nothing when it has not ended within `limit`
  // (a signal's end reads as 128 + the signal).
  std::optional<int> WaitForExit(std::chrono::milliseconds limit);
  // To the program and whatever it started.
  void Signal(int signal);
  // Asks it to stop and, when it does not within `limit`, kills it.
  void Stop(std::chrono::milliseconds limit = std::chrono::seconds(10));

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

}  // namespace Rivaze::testing
