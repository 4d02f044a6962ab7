#pragma once

#include <exception>

#include <google/protobuf/stubs/logging.h>

namespace zmqrpc {

// Runs `action` and logs whatever it throws instead of letting it end the
// broker or a worker thread: one bad message or one failing closure must not
// take the transport down with it. Returns false when something was thrown.
template <class Action>
bool contain(const char* where, Action&& action) noexcept {
  try {
    action();
    return true;
  } catch (const std::exception& e) {
    GOOGLE_LOG(ERROR) << "zmqrpc: " << where << ": " << e.what();
  } catch (...) {
    GOOGLE_LOG(ERROR) << "zmqrpc: " << where << ": unknown exception";
  }
  return false;
}

}  // namespace zmqrpc
