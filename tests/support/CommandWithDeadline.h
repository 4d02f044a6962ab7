#pragma once

// Every external program a test or benchmark runs, and every wait for one it
// started, goes through here and has a deadline. A command that waits for
// something that never comes (an X event, a server that never answers) then
// fails its test within the test's own time, saying what it waited for,
// instead of holding the test until CTest kills it and tells nothing.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace Rivaze::testing {

// A command, or a wait for a started program, that did not end in time. The
// text names what was waited for and the limit.
class CommandTimedOut : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CommandResult {
  // The exit status; 128 + the signal when a signal ended it.
  int status = -1;
  // What it wrote to its standard output (and error, where merged).
  std::string output;
};

inline std::string DescribeLimit(std::chrono::milliseconds limit) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(limit.count()) / 1000.0);
  return text;
}

// Says why a wait ended the command and throws: on standard error too, as a
// caller on another thread (std::async) may drop the exception.
[[noreturn]] inline void ThrowTimedOut(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::fflush(stderr);
  throw CommandTimedOut(what);
}

inline int StatusOf(int waitStatus) {
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

// Waits for a child of this process to end: its status (128 + the signal
// that ended it), or nothing when it has not ended within `limit`.
inline std::optional<int> WaitForChild(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) return StatusOf(status);
    if (ended < 0 && errno != EINTR) return -1;  // not ours, or reaped already
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Sends `signal` to the child's process group when it leads one, else to the
// child alone.
inline void SignalChild(pid_t pid, int signal) {
  if (pid <= 0) return;
  if (::getpgid(pid) == pid)
    ::kill(-pid, signal);
  else
    ::kill(pid, signal);
}

// Ends a child: SIGTERM, then SIGKILL when it is still there after `grace`;
// its status (-1 when even SIGKILL did not end it in time).
inline int EndChild(pid_t pid, std::chrono::milliseconds grace = std::chrono::seconds(5)) {
  if (pid <= 0) return -1;
  if (auto status = WaitForChild(pid, std::chrono::milliseconds(0))) return *status;
  SignalChild(pid, SIGTERM);
  if (auto status = WaitForChild(pid, grace)) return *status;
  SignalChild(pid, SIGKILL);
  return WaitForChild(pid, std::chrono::seconds(10)).value_or(-1);
}

// The lines a child writes to a pipe, each awaited with a deadline.
class LineReader {
 public:
  // Takes `fd`, the pipe's reading end; `source` names the writer in a
  // failure.
  LineReader(int fd, std::string source) : fd_(fd), source_(std::move(source)) {}
  ~LineReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line, without its line break; nothing once the writer closed
  // the pipe. Throws CommandTimedOut when no whole line came within `limit`.
  std::optional<std::string> ReadLine(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (const auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      if (closed_) {
        if (buffer_.empty()) return std::nullopt;
        return std::exchange(buffer_, {});
      }
      if (!Fill(deadline))
        ThrowTimedOut("no line from " + source_ + " within " + DescribeLimit(limit));
    }
  }

  // Everything until the writer closes the pipe; false when the deadline
  // came first.
  bool ReadToEndBy(std::chrono::steady_clock::time_point deadline, std::string& all) {
    while (!closed_) {
      if (!Fill(deadline)) return false;
    }
    all = std::exchange(buffer_, {});
    return true;
  }

 private:
  // Reads what is there, waiting until the deadline at most; false when
  // nothing came in time.
  bool Fill(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd ready{fd_, POLLIN, 0};
      const int polled = ::poll(&ready, 1, static_cast<int>(left.count()) + 1);
      if (polled < 0 && errno == EINTR) continue;
      if (polled <= 0) return false;
      char chunk[4096];
      const ssize_t got = ::read(fd_, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        closed_ = true;
      } else {
        buffer_.append(chunk, static_cast<std::size_t>(got));
      }
      return true;
    }
  }

  int fd_;
  std::string source_;
  std::string buffer_;
  bool closed_ = false;
};

// Where a started program's standard error goes.
enum class Errors { kShown, kMerged, kDropped };

// A program started in a process group of its own, so that it is ended with
// whatever it started; its standard input empty, its standard output on a
// pipe whose reading end is `output`, its standard error this process's own,
// merged into the output or dropped. `pid` is -1 (and `error` says why) when
// it could not be started.
struct StartedProgram {
  pid_t pid = -1;
  int output = -1;
  std::string error;
};

inline StartedProgram StartProgram(const std::vector<std::string>& arguments,
                                   Errors errors = Errors::kShown) {
  StartedProgram started;
  int out[2];
  if (arguments.empty() || ::pipe2(out, O_CLOEXEC) != 0) {
    started.error = arguments.empty() ? "no command" : std::strerror(errno);
    return started;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  if (errors == Errors::kMerged) posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  if (errors == Errors::kDropped)
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Signals this process ignores or blocks (a test started in the
  // background ignores SIGINT) would otherwise stay so in the program.
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM}) sigaddset(&defaults, signal);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<std::string> words = arguments;
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int error =
      ::posix_spawnp(&started.pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (error != 0) {
    ::close(out[0]);
    started.pid = -1;
    started.error = "cannot start " + arguments[0] + ": " + std::strerror(error);
    return started;
  }
  started.output = out[0];
  return started;
}

// The command as a person would type it, for messages.
inline std::string CommandText(const std::vector<std::string>& arguments) {
  std::string text;
  for (const auto& word : arguments) {
    if (!text.empty()) text += ' ';
    const bool plain =
        !word.empty() && word.find_first_of(" \t\n'\"\\$`;&|<>()*?") == std::string::npos;
    text += plain ? word : "'" + word + "'";
  }
  return text;
}

// Runs a program (found on PATH, no shell) and waits until it has ended and
// closed its output. When that takes longer than `limit`, its whole process
// group is killed and CommandTimedOut thrown, naming the command and the
// limit. A program that cannot be started reads as status 127. `shown` names
// the command in that failure, when not its arguments.
inline CommandResult RunWithDeadline(const std::vector<std::string>& arguments,
                                     std::chrono::milliseconds limit,
                                     Errors errors = Errors::kShown,
                                     const std::string& shown = {}) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const StartedProgram started = StartProgram(arguments, errors);
  CommandResult result;
  if (started.pid <= 0) {
    std::fprintf(stderr, "%s\n", started.error.c_str());
    result.status = 127;
    return result;
  }
  const std::string what = shown.empty() ? CommandText(arguments) : shown;
  LineReader output(started.output, what);
  std::optional<int> status;
  if (output.ReadToEndBy(deadline, result.output)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    status = WaitForChild(started.pid, std::max(left, std::chrono::milliseconds(0)));
  }
  if (!status) {
    ::kill(-started.pid, SIGKILL);
    WaitForChild(started.pid, std::chrono::seconds(10));
    ThrowTimedOut(what + " did not end within " + DescribeLimit(limit) +
                  "; its process group was killed");
  }
  result.status = *status;
  return result;
}

// A shell command line (sh -c), for pipes, redirections and variables set
// for one command; otherwise as RunWithDeadline.
inline CommandResult RunShellWithDeadline(const std::string& line,
                                          std::chrono::milliseconds limit) {
  return RunWithDeadline({"/bin/sh", "-c", line}, limit, Errors::kShown, "sh -c \"" + line + "\"");
}

}  // namespace Rivaze::testing
