/*
 * Runs a derived class's Run on a std::thread that is named, given a nice value, and can be
 * stopped and started again. Start and Stop share controlMutex_ and both set stopRequested_ before
 * joining, so Run must poll IsStopRequested. The thread records its kernel task id in threadId_,
 * which IsCurrentThread and SetPriority compare against.
 */
#include "client/Thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

namespace Rivaze {

namespace {
constexpr std::size_t kMaxNameLength = 15;
}

Thread::Thread(const char* name) : name_(name != nullptr ? name : "") {
  // Cut here too, so GetName reports the name actually given to the thread.
  if (name_.size() > kMaxNameLength) name_.resize(kMaxNameLength);
}

Thread::~Thread() { Stop(5000); }

// running_ is set before the new thread exists, so IsRunning is already true when Start returns.
void Thread::Start(int priority, int /*policy*/, int tag) {
  std::lock_guard<std::mutex> lock(controlMutex_);
  stopRequested_.store(true);
  Join();
  stopRequested_.store(false);
  tag_ = tag;
  running_.store(true);
  thread_ = std::thread([this, priority] { Entry(priority); });
}

void Thread::Stop(int /*timeoutMs*/) {
  stopRequested_.store(true);
  // On its own thread Stop only asks, since a thread cannot join itself.
  if (IsCurrentThread()) return;
  std::lock_guard<std::mutex> lock(controlMutex_);
  Join();
}

void Thread::Join() {
  if (thread_.joinable()) {
    // Detaching when the caller is the thread itself avoids a self-join, which std::thread rejects
    // with an exception.
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }
}

bool Thread::IsCurrentThread() const {
  const std::uint32_t id = threadId_.load();
  return id != 0 && id == GetCurrentThreadId();
}

void Thread::Entry(int priority) {
  // The id is stored before SetPriority, which only succeeds once IsCurrentThread is true.
  threadId_.store(GetCurrentThreadId());
  SetCurrentThreadName(name_);
  SetPriority(priority);
  Run();
  threadId_.store(0);
  running_.store(false);
}

// For example, priority 5 gives nice 0, 10 and above give -15, and 0 or below gives 19.
int Thread::NiceValueForPriority(int priority) {
  if (priority < 1) return 19;
  if (priority == 1) return 15;
  if (priority <= 4) return 5;
  if (priority <= 6) return 0;
  if (priority <= 8) return -5;
  if (priority == 9) return -10;
  return -15;
}

bool Thread::SetPriority(int priority) {
  if (!IsCurrentThread()) return false;
  // Linux applies a nice value to a single thread when given its task id.
  return setpriority(PRIO_PROCESS, static_cast<id_t>(GetCurrentThreadId()),
                     NiceValueForPriority(priority)) == 0;
}

void Thread::SetCurrentThreadName(const std::string& name) {
  std::string cut = name.substr(0, kMaxNameLength);
  // pthread_setname_np on Linux refuses names longer than 15 characters plus the terminator.
  pthread_setname_np(pthread_self(), cut.c_str());
}

std::string Thread::GetCurrentThreadName() { return "name lookup not implemented"; }

void Thread::Sleep(int ms) {
  if (ms > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  } else {
    std::this_thread::yield();
  }
}

// Only whole milliseconds count: 2500 us sleeps 2 ms, and anything under 1000 us only yields.
void Thread::SleepMicroseconds(int us) { Sleep(us / 1000); }

void Thread::Yield() { Sleep(0); }

std::uint32_t Thread::GetCurrentThreadId() {
  return static_cast<std::uint32_t>(syscall(SYS_gettid));
}

}  // namespace Rivaze
