/*
 * Runs one thread that publishes a heartbeat frame each interval, reading the fault switches
 * afresh on each round, until the destructor stops it.
 */
#include "Heartbeat.h"

#include <chrono>

#include "ServedService.h"

namespace Emulator {

Heartbeat::Heartbeat(InstrumentState& state, int interval_ms)
    : state_(state), interval_ms_(interval_ms > 0 ? interval_ms : 1), thread_([this] { Run(); }) {}

Heartbeat::~Heartbeat() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Heartbeat::Run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (state_.faults.quitting) {
      state_.publisher.PublishQuitting();
    } else if (state_.faults.pinging) {
      if (state_.faults.answer_garbage) state_.publisher.PublishRaw(kGarbageAnswer);
      state_.publisher.PublishPing();
    }
    // The predicate ends the wait as soon as stop_ is set, so the destructor's join does not wait
    // out the interval.
    wake_.wait_for(lock, std::chrono::milliseconds(interval_ms_), [this] { return stop_; });
  }
}

}  // namespace Emulator
