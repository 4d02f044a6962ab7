#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace Rivaze {

// A named worker thread that can be started again. A derived class's Run
// must test IsStopRequested on every pass and return soon after it is set:
// nothing here kills a thread, Stop waits for Run to return.
class Thread {
 public:
  // Names longer than 15 characters are cut: the kernel keeps 16 bytes.
  explicit Thread(const char* name);
  // The derived destructor must have stopped the thread: Run uses the
  // derived object, which is gone by the time this runs.
  virtual ~Thread();

  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Ends a running thread of this object first (waiting for it), then runs
  // Run on a new thread. `policy` is accepted and ignored; `tag` is kept.
  void Start(int priority, int policy, int tag);
  // Asks Run to end and waits for it; `timeoutMs` only says how long the
  // caller expects it to take. Called on the thread itself it only asks.
  void Stop(int timeoutMs);
  bool IsRunning() const { return running_.load(); }
  // Only on the thread itself; false from any other thread or when the
  // system refuses the priority.
  bool SetPriority(int priority);

  const std::string& GetName() const { return name_; }
  int GetTag() const { return tag_; }
  bool IsStopRequested() const { return stopRequested_.load(); }
  // True when called on this object's thread.
  bool IsCurrentThread() const;

  static void SetCurrentThreadName(const std::string& name);
  static std::string GetCurrentThreadName();
  static void Sleep(int ms);
  static void SleepMicroseconds(int us);
  static void Yield();
  static std::uint32_t GetCurrentThreadId();
  // The nice value a priority on the 0-10 scale maps to.
  static int NiceValueForPriority(int priority);

 protected:
  virtual void Run() = 0;
  void RequestStop() { stopRequested_.store(true); }

 private:
  void Entry(int priority);
  void Join();

  std::string name_;
  std::thread thread_;
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> running_{false};
  std::atomic<std::uint32_t> threadId_{0};
  int tag_ = -1;
  // Serialises Start, Stop and the destructor against each other.
  std::mutex controlMutex_;
};

}  // namespace Rivaze
