/*
 * Keeps each fault switch behind its own mutex, so request threads can consult it while another
 * thread arms it.
 */
#include "FaultSwitches.h"

namespace Emulator {

void CountedFault::ArmFailure(int n) {
  std::lock_guard lock(mutex_);
  // A count of 0 or less disarms the failure.
  fail_countdown_ = n > 0 ? n : 0;
}

void CountedFault::ArmDelay(int n, int delay_ms) {
  std::lock_guard lock(mutex_);
  delay_countdown_ = n > 0 ? n : 0;
  delay_ms_ = delay_ms > 0 ? delay_ms : 0;
}

FaultAction CountedFault::Next() {
  std::lock_guard lock(mutex_);
  FaultAction action;
  // ArmFailure(3) makes the third Next fail; the countdown then rests at 0, so the fault fires
  // once until armed again.
  if (fail_countdown_ > 0 && --fail_countdown_ == 0) action.fail = true;
  if (delay_countdown_ > 0 && --delay_countdown_ == 0) action.delay_ms = delay_ms_;
  return action;
}

void FailingMethods::Set(const std::string& method, bool failing) {
  std::lock_guard lock(mutex_);
  if (failing) {
    methods_.insert(method);
  } else {
    methods_.erase(method);
  }
}

bool FailingMethods::Contains(const std::string& method) const {
  std::lock_guard lock(mutex_);
  return methods_.count(method) != 0;
}

}  // namespace Emulator
