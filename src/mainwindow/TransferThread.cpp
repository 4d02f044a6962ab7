#include "mainwindow/TransferThread.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <thread>

#include "juce_modules/MessageLoopStep.h"

namespace Rivaze::Rerur {

void RunOffMessageThread(const std::function<void()>& job) {
  std::atomic<bool> done{false};
  juce::WaitableEvent finished;
  auto* messages = juce::MessageManager::getInstance();
  std::thread worker([&] {
    job();
    done = true;
    // Wakes the loop below, which otherwise sleeps until the next message;
    // once the loop has ended the empty message is simply dispatched later.
    juce::MessageManager::callAsync([] {});
    finished.signal();
  });
  while (!done) {
    // Once the application is quitting the loop dispatches nothing more:
    // the job is simply waited for.
    if (messages->hasStopMessageBeenSent()) {
      finished.wait();
      break;
    }
    juce::dispatchNextMessageOnSystemQueue(false);
  }
  worker.join();
}

}  // namespace Rivaze::Rerur
