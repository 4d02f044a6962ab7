#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "dnssd/Binding.h"
#include "dnssd/ProcessResultHandler.h"

namespace Bonjour {
namespace {

constexpr auto kLongestSleep = std::chrono::milliseconds(1000);

void StopAtExit() { ProcessResultHandler::HandlerThread::Instance().Stop(); }

}  // namespace

ProcessResultHandler::HandlerThread& ProcessResultHandler::HandlerThread::Instance() {
  // Never deleted: a handler released during static destruction still finds
  // the list, and the thread itself is stopped at exit.
  static HandlerThread* const instance = [] {
    auto* created = new HandlerThread();
    std::atexit(StopAtExit);
    return created;
  }();
  return *instance;
}

ProcessResultHandler::HandlerThread::HandlerThread()
    : wakeDescriptor(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  running = true;
  thread = std::thread([this] {
    pthread_setname_np(pthread_self(), "Bonjour");
    Run();
  });
}

void ProcessResultHandler::HandlerThread::Stop() {
  {
    std::lock_guard lock(mutex);
    if (!running) return;
    stopRequested = true;
    Wake();
  }
  if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
  std::lock_guard lock(mutex);
  running = false;
}

void ProcessResultHandler::HandlerThread::Add(ProcessResultHandler* handler) {
  if (std::find(handlers.begin(), handlers.end(), handler) == handlers.end())
    handlers.push_back(handler);
}

void ProcessResultHandler::HandlerThread::Wake() {
  woken = true;
  const std::uint64_t one = 1;
  if (wakeDescriptor >= 0) (void)!write(wakeDescriptor, &one, sizeof one);
}

void ProcessResultHandler::HandlerThread::WaitForWork(std::unique_lock<std::mutex>& lock) {
  const auto now = Clock::now();
  const auto next = NextWake(now);
  if (woken || stopRequested) {
    woken = false;
    return;
  }
  // The operations' sockets and the wake-up descriptor, so a reply is
  // handled as soon as it arrives rather than at the next timed pass.
  std::vector<pollfd> watched;
  watched.push_back({wakeDescriptor, POLLIN, 0});
  for (const ProcessResultHandler* handler : handlers)
    if (handler && handler->socket >= 0) watched.push_back({handler->socket, POLLIN, 0});
  const auto timeout =
      std::chrono::ceil<std::chrono::milliseconds>(std::max(next - now, Clock::duration::zero()));
  lock.unlock();
  poll(watched.data(), watched.size(), static_cast<int>(timeout.count()));
  std::uint64_t drained = 0;
  if (wakeDescriptor >= 0) (void)!read(wakeDescriptor, &drained, sizeof drained);
  lock.lock();
  woken = false;
}

ProcessResultHandler::Clock::time_point ProcessResultHandler::HandlerThread::NextWake(
    Clock::time_point now) const {
  Clock::time_point next = now + kLongestSleep;
  for (const ProcessResultHandler* handler : handlers) {
    if (!handler) continue;
    const Clock::rep deadline = handler->deadline.load();
    if (deadline != 0) next = std::min(next, Clock::time_point(Clock::duration(deadline)));
  }
  return next;
}

void ProcessResultHandler::HandlerThread::Run() {
  std::unique_lock lock(mutex);
  while (!stopRequested) {
    // Handlers are deleted only here (or once this thread has stopped), so
    // a handler taken from the list stays valid while the lock is released;
    // entries added meanwhile wait for the next pass.
    const std::size_t count = handlers.size();
    for (std::size_t i = 0; i < count; ++i) {
      ProcessResultHandler* handler = handlers[i];
      if (!handler) continue;
      if (handler->releasePending) {
        handlers[i] = nullptr;
        lock.unlock();
        delete handler;
        lock.lock();
        continue;
      }
      int waiting = 0;
      if (handler->socket >= 0 && ioctl(handler->socket, FIONREAD, &waiting) == 0 && waiting > 0) {
        lock.unlock();
        Binding::DNSServiceProcessResult(handler->sdRef);
        lock.lock();
      }
      const Clock::rep deadline = handler->deadline.load();
      if (deadline != 0 && !handler->releasePending &&
          Clock::now() >= Clock::time_point(Clock::duration(deadline))) {
        handler->deadline.store(0);
        lock.unlock();
        handler->DeadlinePassed();
        lock.lock();
      }
    }
    std::erase(handlers, nullptr);
    WaitForWork(lock);
  }
}

}  // namespace Bonjour
