#pragma once

// A program the discovery tests start beside themselves (the emulated
// instrument, the announcer of many services), its output read line by line.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/CommandWithDeadline.h"

namespace Rivaze::testing {

class ChildProgram {
 public:
  ChildProgram(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const StartedProgram started = StartProgram(all);
    pid = started.pid;
    if (pid > 0) output = std::make_unique<LineReader>(started.output, CommandText(all));
  }
  ~ChildProgram() { Stop(); }
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  // The next line it prints; empty once it has ended. A program that says
  // nothing within `limit` fails the test (CommandTimedOut): announcing a
  // thousand services on a busy machine takes seconds, not a minute.
  std::string ReadLine(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    if (!output) return "";
    return output->ReadLine(limit).value_or("");
  }
  // Ends it as a person would (SIGTERM), killed when it has not ended after
  // a while; its status.
  int Stop() {
    if (pid <= 0) return -1;
    const int status = EndChild(pid, std::chrono::seconds(10));
    pid = -1;
    return status;
  }

 private:
  pid_t pid = -1;
  std::unique_ptr<LineReader> output;
};

}  // namespace Rivaze::testing
