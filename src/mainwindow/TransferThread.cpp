#include "mainwindow/TransferThread.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <thread>

namespace Rivaze::Rerur {

void RunOffMessageThread(const std::function<void()>& job) {
  std::atomic<bool> done{false};
  juce::WaitableEvent finished;
  std::thread worker([&] {
    job();
    done = true;
    finished.signal();
  });
  auto* messages = juce::MessageManager::getInstance();
  while (!done) {
    // Once the application is quitting the loop dispatches nothing more:
    // the job is simply waited for.
    if (!messages->runDispatchLoopUntil(10)) {
      finished.wait();
      break;
    }
  }
  worker.join();
}

}  // namespace Rivaze::Rerur
