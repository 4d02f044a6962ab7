#pragma once

// ThreadSanitizer cannot see the ordering that ZeroMQ gives between sending
// a message on one thread and receiving it on another (libzmq is not
// instrumented): everything written before a send is visible after the
// receive. These calls tell it so, on one process-wide address, in sanitizer
// builds only; elsewhere they compile to nothing.

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);

namespace zmqrpc::handover {
inline char point;
inline void before_send() { __tsan_release(&point); }
inline void after_receive() { __tsan_acquire(&point); }
}  // namespace zmqrpc::handover
#else
namespace zmqrpc::handover {
inline void before_send() {}
inline void after_receive() {}
}  // namespace zmqrpc::handover
#endif
