#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "support/CommandWithDeadline.h"

namespace Rivaze::testing {

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const std::string& outputFile,
                           const std::map<std::string, std::string>& environment) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const auto equals = text.find('=');
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : environment) {
    if (value.empty())
      variables.erase(name);
    else
      variables[name] = value;
  }
  std::vector<std::string> entries;
  for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> words = arguments;
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  // A process group of its own, ended whole: whatever the program started
  // goes with it. It is also told to end when this test program ends
  // however it ends, a signal from outside included, which runs no
  // destructor here: a server left behind would outlive every later run.
  // An error before the program runs comes back through a pipe closed on
  // exec.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0)
    throw std::runtime_error("cannot start " + arguments[0] + ": no pipe");
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    // Only calls that are safe between fork and exec from here on.
    ::close(report[0]);
    int failed = 0;
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) failed = ESRCH;
    if (failed == 0 && ::setpgid(0, 0) != 0) failed = errno;
    const int input = failed == 0 ? ::open("/dev/null", O_RDONLY) : -1;
    const int output =
        input >= 0 ? ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644) : -1;
    if (failed == 0 && (input < 0 || output < 0)) failed = errno;
    if (failed == 0 && (::dup2(input, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0 ||
                        ::dup2(output, STDERR_FILENO) < 0))
      failed = errno;
    if (failed == 0) {
      ::execve(argv[0], argv.data(), envp.data());
      failed = errno;
    }
    [[maybe_unused]] const auto written = ::write(report[1], &failed, sizeof failed);
    ::_exit(127);
  }
  ::close(report[1]);
  if (pid_ < 0) {
    const int error = errno;
    ::close(report[0]);
    pid_ = -1;
    throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(error));
  }
  // Exec closes the pipe at once; a child stuck before it (an output file
  // that is a FIFO nobody reads, say) is ended rather than waited for.
  int error = 0;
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
    EndChild(pid_);
  }
  ::close(report[0]);
  if (got == sizeof error) {
    WaitForChild(pid_, std::chrono::seconds(10));
    pid_ = -1;
    throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(error));
  }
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
