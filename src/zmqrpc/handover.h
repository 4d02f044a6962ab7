#pragma once

// ThreadSanitizer cannot see the ordering that ZeroMQ gives between sending
// a message on one thread and receiving it on another (libzmq is not
// instrumented). Each hand-over is told to it on the address of what is
// handed over: a frame's own bytes, an object frame's copy, a closure passed
// by address. So only the threads that really pass a thing to each other
// are ordered, and a race on anything else stays visible.
//
// Bytes that cross a TCP socket arrive as a copy, at another address: such a
// hand-over (a notification the emulated instrument publishes in the same
// process as the client that subscribes) is told on a cell picked by the
// bytes themselves. Two messages of different bytes may share a cell and
// then be ordered too: that may hide a race, never make one. Sanitizer
// builds only; elsewhere these compile to nothing.

#include <cstddef>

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

// The cell that stands for these bytes wherever they are copied to.
inline void* cell_of(const void* data, std::size_t size) {
  static char cells[4096];
  std::size_t hash = 14695981039346656037ull;  // FNV-1a
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= static_cast<const unsigned char*>(data)[i];
    hash *= 1099511628211ull;
  }
  return &cells[hash % sizeof cells];
}
// Before these bytes are sent where they arrive as a copy.
inline void release_bytes(const void* data, std::size_t size) {
  __tsan_release(cell_of(data, size));
}
// After such a copy arrived, before what it says is acted on.
inline void acquire_bytes(const void* data, std::size_t size) {
  __tsan_acquire(cell_of(data, size));
}
}  // namespace zmqrpc::handover
#else
namespace zmqrpc::handover {
inline void release(const void*) {}
inline void acquire(const void*) {}
inline void release_bytes(const void*, std::size_t) {}
inline void acquire_bytes(const void*, std::size_t) {}
}  // namespace zmqrpc::handover
#endif
