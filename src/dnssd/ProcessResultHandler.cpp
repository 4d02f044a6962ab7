/*
 * Connects each handler to the shared handler thread, always under that thread's mutex. Start and
 * SetDeadline add the handler to the watched list and wake the thread, and Unregister nulls its
 * entry. The last Release marks the handler releasePending so the thread deletes it, or deletes it
 * directly once the thread has stopped.
 */
#include "dnssd/ProcessResultHandler.h"

#include <cstdio>

#include "dnssd/Binding.h"

namespace Bonjour {

ProcessResultHandler::~ProcessResultHandler() {
  if (sdRef) Binding::DNSServiceRefDeallocate(sdRef);
}

bool ProcessResultHandler::Start() {
  // A failed call leaves no operation: there is no socket to watch then.
  socket = sdRef ? Binding::DNSServiceRefSockFD(sdRef) : -1;
  if (socket < 0) {
    std::fputs("mDNS service is not available.\n", stderr);
    return false;
  }
  HandlerThread& thread = HandlerThread::Instance();
  std::lock_guard lock(thread.mutex);
  thread.Add(this);
  releasePending = false;
  thread.Wake();
  return true;
}

void ProcessResultHandler::Unregister() {
  HandlerThread& thread = HandlerThread::Instance();
  std::lock_guard lock(thread.mutex);
  if (socket < 0) return;
  for (auto& entry : thread.handlers)
    if (entry == this) entry = nullptr;
  thread.Wake();
  socket = -1;
}

void ProcessResultHandler::Retain() { ++refCount; }

void ProcessResultHandler::Release() {
  // fetch_sub returns the count before the decrement, so only the call that takes it from 1 to 0
  // goes on.
  if (refCount.fetch_sub(1) != 1) return;
  HandlerThread& thread = HandlerThread::Instance();
  std::unique_lock lock(thread.mutex);
  if (thread.running) {
    releasePending = true;
    thread.Add(this);
    thread.Wake();
    return;
  }
  // With the thread stopped, no pass will delete or skip this handler, so its list entry is
  // cleared before it is deleted here.
  for (auto& entry : thread.handlers)
    if (entry == this) entry = nullptr;
  lock.unlock();
  delete this;
}

void ProcessResultHandler::SetDeadline(Clock::time_point when) {
  deadline.store(when.time_since_epoch().count());
  HandlerThread& thread = HandlerThread::Instance();
  std::lock_guard lock(thread.mutex);
  thread.Add(this);
  thread.Wake();
}

}  // namespace Bonjour
