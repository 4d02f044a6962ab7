#pragma once

// Owner of one outstanding DNS-SD operation. Its replies are processed on
// the one handler thread "Bonjour", which also deletes it once released, so
// an operation is never deallocated while a reply of it is being processed.

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "dnssd/DnsSdTypes.h"

namespace Bonjour {

class ProcessResultHandler {
 public:
  class HandlerThread;
  using Clock = std::chrono::steady_clock;

  ProcessResultHandler() = default;
  ProcessResultHandler(const ProcessResultHandler&) = delete;
  ProcessResultHandler& operator=(const ProcessResultHandler&) = delete;
  // Deallocates the operation.
  virtual ~ProcessResultHandler();

  // Watches the operation's socket on the handler thread. False (and a note
  // on standard error) when the operation has no socket, as when the
  // library or its daemon is missing.
  bool Start();
  // Stops watching without deleting.
  void Unregister();
  void Retain();
  // The last release hands the handler to the handler thread for deletion
  // (or deletes it at once when that thread has stopped).
  void Release();

  DNSServiceRef sdRef = nullptr;

 protected:
  // Replies take this lock around their use of the owner; detaching takes it
  // too, so once the owner is detached no reply is using it any more. It is
  // recursive so that an owner may stop itself from within its own reply.
  std::recursive_mutex ownerMutex;

  // Asks the handler thread to call DeadlinePassed at the given time. The
  // handler is watched for it even when Start found no socket, so an
  // operation that could not be started still comes to an end.
  void SetDeadline(Clock::time_point when);
  // Called on the handler thread once the deadline set has passed.
  virtual void DeadlinePassed() {}

 private:
  friend class HandlerThread;
  int socket = -1;
  bool releasePending = false;  // guarded by the handler thread's mutex
  std::atomic<int> refCount{0};
  std::atomic<Clock::rep> deadline{0};  // 0: none
};

class ProcessResultHandler::HandlerThread {
 public:
  // The process-wide handler thread "Bonjour", started on first use and
  // stopped when the process exits.
  static HandlerThread& Instance();

  // Stops the thread and waits for it; handlers released afterwards are
  // deleted at once, and handlers still listed are left alone.
  void Stop();

 private:
  friend class ProcessResultHandler;
  HandlerThread();
  void Run();
  void Add(ProcessResultHandler* handler);                  // with mutex held
  void Wake();                                              // with mutex held
  Clock::time_point NextWake(Clock::time_point now) const;  // with mutex held
  void WaitForWork(std::unique_lock<std::mutex>& lock);

  std::mutex mutex;
  const int wakeDescriptor;
  bool woken = false;
  bool stopRequested = false;
  bool running = false;
  std::vector<ProcessResultHandler*> handlers;  // entries may be null between passes
  std::thread thread;
};

}  // namespace Bonjour
