#pragma once

// The one way tests and benchmarks start another program, and end and wait
// for what they started. A started program ends with this process however
// this process ends: a signal from outside (a test's time limit, Ctrl-C)
// runs no destructor here, and a server or instrument left behind would
// outlive every later run.
//
// The kernel sends the parent's death signal when the *thread* that forked
// ends, not the process. So every fork is made on one thread of the
// launcher's own, which lives as long as the process: a program started from
// a short-lived thread (std::async) is not ended with that thread.

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace Rivaze::testing {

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

// Where a started program's standard error goes.
enum class Errors { kShown, kMerged, kDropped };

// How a program is started, beyond its arguments.
struct ProgramSetup {
  Errors errors = Errors::kShown;
  // Empty: the output comes on a pipe (StartedProgram::output). Otherwise it
  // is appended to this file, created when missing.
  std::string outputFile;
  // NAME=value entries; nothing: this process's own environment.
  std::optional<std::vector<std::string>> environment;
};

// A program started in a process group of its own, so that it is ended with
// whatever it started; its standard input empty, its standard output on a
// pipe whose reading end is `output` (or in the setup's file), its standard
// error this process's own, merged into the output or dropped. `pid` is -1
// (and `error` says why) when it could not be started.
struct StartedProgram {
  pid_t pid = -1;
  int output = -1;
  std::string error;
};

namespace launcher {

// All a child needs between fork and exec, made before the fork: the child
// of a process with threads may not allocate.
struct ChildPlan {
  const char* path = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;  // null: this process's own
  int output = -1;              // the pipe's writing end, or -1
  const char* outputFile = nullptr;
  Errors errors = Errors::kShown;
  int report = -1;  // an error before exec is written here; exec closes it
  pid_t parent = -1;
};

// Runs in the child: only calls safe between fork and exec.
[[noreturn]] inline void RunChild(const ChildPlan& plan) noexcept {
  int failed = 0;
  // Ends with the launcher's thread, which ends only with the process; the
  // check catches a parent that ended before the request took hold.
  if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != plan.parent) failed = ESRCH;
  if (failed == 0 && ::setpgid(0, 0) != 0) failed = errno;
  // Signals this process ignores or blocks (a test started in the
  // background ignores SIGINT) would otherwise stay so in the program.
  if (failed == 0) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM})
      ::sigaction(signal, &byDefault, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
  }
  const int input = failed == 0 ? ::open("/dev/null", O_RDONLY) : -1;
  if (failed == 0 && input < 0) failed = errno;
  int output = plan.output;
  if (failed == 0 && plan.outputFile != nullptr) {
    output = ::open(plan.outputFile, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (output < 0) failed = errno;
  }
  int errors = output;
  if (failed == 0 && plan.errors == Errors::kShown) errors = STDERR_FILENO;
  if (failed == 0 && plan.errors == Errors::kDropped) {
    errors = ::open("/dev/null", O_WRONLY);
    if (errors < 0) failed = errno;
  }
  if (failed == 0 && (::dup2(input, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0 ||
                      (errors != STDERR_FILENO && ::dup2(errors, STDERR_FILENO) < 0)))
    failed = errno;
  if (failed == 0) {
    ::execve(plan.path, plan.argv, plan.envp != nullptr ? plan.envp : environ);
    failed = errno;
  }
  [[maybe_unused]] const auto written = ::write(plan.report, &failed, sizeof failed);
  ::_exit(127);
}

// The thread every fork is made on; it lives as long as the process.
class ForkingThread {
 public:
  ForkingThread() : owner_(::getpid()) {
    std::thread([this] { Serve(); }).detach();
  }

  // Forks a child that runs `plan`: its pid, or -1 with `error` set.
  pid_t Fork(const ChildPlan& plan, int& error) {
    std::lock_guard oneAtATime(caller_);
    std::unique_lock lock(mutex_);
    request_ = &plan;
    answered_ = false;
    changed_.notify_all();
    // The thread only forks, which never takes long; a request it has not
    // taken up in time is withdrawn, one it has is a fork under way.
    if (!changed_.wait_for(lock, std::chrono::seconds(10), [&] { return answered_; }) &&
        request_ == &plan) {
      request_ = nullptr;
      error = ETIMEDOUT;
      return -1;
    }
    changed_.wait(lock, [&] { return answered_; });
    error = error_;
    return pid_;
  }

  // The process whose thread this is: a copy made by fork has no such
  // thread, only the memory that describes it.
  pid_t Owner() const { return owner_; }

 private:
  void Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return request_ != nullptr; });
      const ChildPlan& plan = *request_;
      request_ = nullptr;
      pid_ = ::fork();
      if (pid_ == 0) RunChild(plan);
      error_ = pid_ < 0 ? errno : 0;
      answered_ = true;
      changed_.notify_all();
    }
  }

  const pid_t owner_;
  std::mutex caller_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const ChildPlan* request_ = nullptr;
  bool answered_ = false;
  pid_t pid_ = -1;
  int error_ = 0;
};

// Forks on the launcher's thread; in a copy of this process made by fork,
// where that thread does not run, on the caller's own.
inline pid_t Fork(const ChildPlan& plan, int& error) {
  // Never destroyed: its thread runs until the process ends.
  static ForkingThread* const thread = new ForkingThread;
  if (thread->Owner() == ::getpid()) return thread->Fork(plan, error);
  const pid_t pid = ::fork();
  if (pid == 0) RunChild(plan);
  error = pid < 0 ? errno : 0;
  return pid;
}

// The file exec would run for `name`, looked up on PATH as execvp does
// when it has no slash; empty when there is none.
inline std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  const std::string folders = path != nullptr ? path : "/bin:/usr/bin";
  std::size_t from = 0;
  for (;;) {
    const auto end = folders.find(':', from);
    std::string folder = folders.substr(from, end - from);
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + name;
    struct stat file {};
    if (::stat(candidate.c_str(), &file) == 0 && S_ISREG(file.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (end == std::string::npos) return {};
    from = end + 1;
  }
}

// Pointers into `words`, ended by a null, as exec takes them.
inline std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (auto& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace launcher

// Starts a program (found on PATH when its name has no slash, no shell).
// Whether it could be started is known on return: an error before it runs
// (no such program, an output file that cannot be opened) comes back here,
// and a child that has not reached the program within ten seconds is ended.
inline StartedProgram StartProgram(const std::vector<std::string>& arguments,
                                   const ProgramSetup& setup) {
  StartedProgram started;
  if (arguments.empty()) {
    started.error = "no command";
    return started;
  }
  const auto fail = [&](int error) {
    started.pid = -1;
    started.error = "cannot start " + arguments[0] + ": " + std::strerror(error);
    return started;
  };
  const std::string path = launcher::FindProgram(arguments[0]);
  if (path.empty()) return fail(ENOENT);
  std::vector<std::string> words = arguments;
  const auto argv = launcher::Pointers(words);
  std::vector<std::string> entries = setup.environment.value_or(std::vector<std::string>{});
  const auto envp = launcher::Pointers(entries);

  int out[2] = {-1, -1};
  if (setup.outputFile.empty() && ::pipe2(out, O_CLOEXEC) != 0) return fail(errno);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    const int error = errno;
    if (out[0] >= 0) {
      ::close(out[0]);
      ::close(out[1]);
    }
    return fail(error);
  }
  launcher::ChildPlan plan;
  plan.path = path.c_str();
  plan.argv = argv.data();
  plan.envp = setup.environment ? envp.data() : nullptr;
  plan.output = out[1];
  plan.outputFile = setup.outputFile.empty() ? nullptr : setup.outputFile.c_str();
  plan.errors = setup.errors;
  plan.report = report[1];
  plan.parent = ::getpid();
  int error = 0;
  started.pid = launcher::Fork(plan, error);
  ::close(report[1]);
  if (out[1] >= 0) ::close(out[1]);
  if (started.pid < 0) {
    ::close(report[0]);
    if (out[0] >= 0) ::close(out[0]);
    return fail(error);
  }
  // Exec closes the pipe at once; a child stuck before it (an output file
  // that is a FIFO nobody reads, say) is ended rather than waited for.
  ssize_t got = -1;
  pollfd ready{report[0], POLLIN, 0};
  int polled;
  do polled = ::poll(&ready, 1, 10000);
  while (polled < 0 && errno == EINTR);
  if (polled > 0) {
    do got = ::read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
  } else {
    error = ETIMEDOUT;
    got = sizeof error;
    EndChild(started.pid);
  }
  ::close(report[0]);
  if (got == sizeof error) {
    WaitForChild(started.pid, std::chrono::seconds(10));
    if (out[0] >= 0) ::close(out[0]);
    return fail(error);
  }
  started.output = out[0];
  return started;
}

inline StartedProgram StartProgram(const std::vector<std::string>& arguments,
                                   Errors errors = Errors::kShown) {
  ProgramSetup setup;
  setup.errors = errors;
  return StartProgram(arguments, setup);
}

}  // namespace Rivaze::testing
