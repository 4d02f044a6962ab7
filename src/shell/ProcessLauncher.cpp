#include "shell/ProcessLauncher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace Rivaze::Common {

SpawnResult SpawnProgram(const std::vector<std::string>& arguments) {
  SpawnResult result;
  if (arguments.empty() || arguments[0].empty()) {
    result.error = "no program named";
    return result;
  }
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The helper reads nothing from us and its chatter is not ours to show.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    result.error = arguments[0] + ": " + std::strerror(error);
    return result;
  }
  result.pid = pid;
  return result;
}

int WaitForProgram(pid_t pid) {
  int status = 0;
  pid_t waited = 0;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

int RunProgram(const std::vector<std::string>& arguments, std::string* error) {
  const auto started = SpawnProgram(arguments);
  if (started.pid < 0) {
    if (error != nullptr) *error = started.error;
    return -1;
  }
  return WaitForProgram(started.pid);
}

void OpenWithDesktop(const std::string& target, std::function<void(const std::string&)> onFailure) {
  // A target that looks like an option would be taken as one.
  if (target.empty() || target[0] == '-') {
    if (onFailure) onFailure("not a file or address: " + target);
    return;
  }
  const auto started = SpawnProgram({"xdg-open", target});
  if (started.pid < 0) {
    if (onFailure) onFailure(started.error);
    return;
  }
  // xdg-open returns once the viewer runs; wait for it off the message
  // thread so that its answer can be reported and no zombie is left.
  std::thread([pid = started.pid, target, onFailure = std::move(onFailure)] {
    const int status = WaitForProgram(pid);
    if (status != 0 && onFailure)
      onFailure("xdg-open could not open " + target + " (exit status " + std::to_string(status) +
                ")");
  }).detach();
}

}  // namespace Rivaze::Common
