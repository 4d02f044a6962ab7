#pragma once

// ThreadSanitizer cannot see the ordering that ZeroMQ gives between sending
// a message on one thread and receiving it on another (libzmq is not
// instrumented). Each hand-over is told to it on the address of what is
// handed over: a frame's own bytes, an object frame's copy, a closure passed
// by address. So only the threads that really pass a thing to each other
// are ordered, and a race on anything else stays visible. Sanitizer builds
// only; elsewhere these compile to nothing.

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);

namespace zmqrpc::handover {
// Before the thing at `address` leaves this thread.
inline void release(const void* address) {
  if (address != nullptr) __tsan_release(const_cast<void*>(address));
}
// After the thing at `address` arrived, before it is used.
inline void acquire(const void* address) {
  if (address != nullptr) __tsan_acquire(const_cast<void*>(address));
}
}  // namespace zmqrpc::handover
#else
namespace zmqrpc::handover {
inline void release(const void*) {}
inline void acquire(const void*) {}
}  // namespace zmqrpc::handover
#endif
