#pragma once

// Every external program a test or benchmark runs, and every wait for one it
// started, goes through here and has a deadline. A command that waits for
// something that never comes (an X event, a server that never answers) then
// fails its test within the test's own time, saying what it waited for,
// instead of holding the test until CTest kills it and tells nothing.

#include <fcntl.h>
#include <poll.h>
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

#include "support/ProgramLauncher.h"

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
