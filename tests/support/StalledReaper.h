#pragma once

// Holds up the reaper of a ZeroMQ context, the thread that destroys every
// socket closed in it: a socket whose monitor has no reader is closed, and
// the reaper, which reports the monitor's stop with a blocking send, waits
// until a reader comes for that report. Every socket closed meanwhile lives
// on (and dials its endpoint again whenever the peer is away) until then.

#include <zmq.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "support/BoundedWaits.h"

namespace Rivaze::testing {

class StalledReaper {
 public:
  explicit StalledReaper(zmq::context_t& context)
      : context_(context), endpoint_("inproc://stalled-reaper-" + std::to_string(next_++)) {
    zmq::socket_t held(context_, zmq::socket_type::pair);
    if (zmq_socket_monitor(held.handle(), endpoint_.c_str(), ZMQ_EVENT_MONITOR_STOPPED) != 0) {
      throw zmq::error_t();
    }
  }
  ~StalledReaper() {
    if (timer_.joinable()) {
      timer_.JoinWithin("the reaper was not released");
    } else {
      Release();
    }
  }
  StalledReaper(const StalledReaper&) = delete;
  StalledReaper& operator=(const StalledReaper&) = delete;

  // Lets the reaper go on; returns once it has sent the report it held.
  void Release() {
    if (released_) return;
    released_ = true;
    zmq::socket_t reader(context_, zmq::socket_type::pair);
    reader.set(zmq::sockopt::linger, 0);
    reader.connect(endpoint_);
    // The reader stays until the report has come: without it the reaper
    // would wait again.
    zmq::pollitem_t item{reader.handle(), 0, ZMQ_POLLIN, 0};
    if (zmq::poll(&item, 1, std::chrono::milliseconds(kWaitLimit)) == 0) {
      GiveUp("the held reaper did not go on", kWaitLimit);
    }
  }

  // Releases it from a thread of its own `after` from now.
  void ReleaseAfter(std::chrono::milliseconds after) {
    timer_ = BoundedThread([this, after] {
      std::this_thread::sleep_for(after);
      Release();
    });
  }

 private:
  static inline std::atomic<std::uint64_t> next_{0};

  zmq::context_t& context_;
  const std::string endpoint_;
  bool released_ = false;
  BoundedThread timer_;
};

}  // namespace Rivaze::testing
