#pragma once

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace Rivaze::Common {

// Starting helper programs (xdg-open, update-mime-database, ...) without a
// shell: the arguments reach the program exactly as given, so no file name
// or address can turn into a command.
struct SpawnResult {
  pid_t pid = -1;
  std::string error;  // why the program could not be started
};

// Starts `arguments[0]`, found on PATH, with its arguments.
SpawnResult SpawnProgram(const std::vector<std::string>& arguments);

// Waits for a started program; its exit status, or -1 when it did not exit
// normally.
int WaitForProgram(pid_t pid);

// Starts a program and waits for it: its exit status, or -1 with `error`
// set when it could not be started.
int RunProgram(const std::vector<std::string>& arguments, std::string* error = nullptr);

// Opens a file or address with the desktop's viewer (xdg-open). The viewer
// runs on its own; `onFailure` is called, on a helper thread, with the reason
// when xdg-open cannot be started or reports that it found no viewer.
void OpenWithDesktop(const std::string& target, std::function<void(const std::string&)> onFailure);

}  // namespace Rivaze::Common
