#pragma once

// Runs a piece of work on a thread with a small stack: a parser that
// recurses on what its input nests overflows it at once, at a depth a fuzz
// input reaches in a few hundred bytes rather than the megabytes the main
// thread's stack would take.

#include <pthread.h>

#include <cstdlib>
#include <functional>

namespace Rivaze::fuzz {

inline constexpr std::size_t kSmallStackBytes = 256 * 1024;

inline void RunOnSmallStack(const std::function<void()>& work) {
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) std::abort();
  if (::pthread_attr_setstacksize(&attributes, kSmallStackBytes) != 0) std::abort();
  pthread_t thread;
  const auto run = [](void* argument) -> void* {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  if (::pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)) != 0)
    std::abort();
  ::pthread_attr_destroy(&attributes);
  if (::pthread_join(thread, nullptr) != 0) std::abort();
}

}  // namespace Rivaze::fuzz
