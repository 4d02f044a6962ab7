#pragma once

#include <exception>
#include <string>

#include "zmqrpc/check.h"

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
    log_error(std::string(where) + ": " + e.what());
  } catch (...) {
    log_error(std::string(where) + ": unknown exception");
  }
  return false;
}

}  // namespace zmqrpc
