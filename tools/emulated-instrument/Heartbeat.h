#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "InstrumentState.h"

namespace Emulator {

// Publishes server_ping at a fixed interval while the ping switch is on,
// with an unreadable frame before each ping while the garbage switch is on,
// and server_quitting instead while the instrument is quitting.
class Heartbeat {
 public:
  Heartbeat(InstrumentState& state, int interval_ms);
  // Stops and joins the thread.
  ~Heartbeat();
  Heartbeat(const Heartbeat&) = delete;
  Heartbeat& operator=(const Heartbeat&) = delete;

 private:
  void Run();

  InstrumentState& state_;
  const int interval_ms_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace Emulator
