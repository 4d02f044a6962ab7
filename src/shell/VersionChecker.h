#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "shell/UpdateFeed.h"

namespace Rivaze::Common {

// One pass over the update feed on the thread "VersionChecker"; the finding
// reaches the message thread as a posted call. Nothing is ever downloaded: a
// newer version is only offered.
class VersionChecker {
 public:
  struct Setup {
    juce::String applicationName;
    juce::String applicationVersion;
    juce::String feedUrl;
    juce::String skipVersion;
    bool userInitiated = false;
  };
  using NewVersionCallback =
      std::function<void(const juce::String& version, const juce::String& url)>;
  // Shows the up-to-date or error result of a check the user asked for.
  using ReportCallback = std::function<void(const FeedFinding& finding)>;

  // The callbacks run on the message thread, and only while this object
  // lives and has not been stopped.
  VersionChecker(Setup setup, NewVersionCallback onNewVersion, ReportCallback onReport);
  // Stops the pass, waiting kStopWaitMs at most.
  ~VersionChecker();
  VersionChecker(const VersionChecker&) = delete;
  VersionChecker& operator=(const VersionChecker&) = delete;

  // The longest Stop waits for the pass to end.
  static constexpr int kStopWaitMs = 3000;

  // Starts the pass on its thread; once.
  void Start();
  // True from Start until the pass has ended (its finding posted).
  bool IsRunning() const;

  // Asks the pass to end and waits for it, at most kStopWaitMs: a read under
  // way ends at once, in whatever phase it is. True when the pass has ended.
  // A pass that has not is let go: it ends on its own, posts nothing, and
  // touches nothing but what it holds itself; the thread is never killed.
  bool Stop();

  // The pass without the thread, for tests.
  FeedFinding CheckNow();

 private:
  struct Pass;
  void Deliver(const FeedFinding& finding);

  std::shared_ptr<Pass> pass_;
  NewVersionCallback on_new_version_;
  ReportCallback on_report_;
  std::thread thread_;
};

// The default report: an asynchronous box with the translated texts.
void ShowVersionCheckReport(const FeedFinding& finding, const juce::String& applicationName);

}  // namespace Rivaze::Common
