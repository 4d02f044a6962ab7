#pragma once

#include <functional>

#include <juce_events/juce_events.h>

#include "shell/UpdateFeed.h"

namespace Rivaze::Common {

// One pass over the update feed on the thread "VersionChecker"; the finding
// reaches the message thread as a posted message. Nothing is ever
// downloaded: a newer version is only offered.
class VersionChecker : public juce::Thread, public juce::MessageListener {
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

  VersionChecker(Setup setup, NewVersionCallback onNewVersion, ReportCallback onReport);
  ~VersionChecker() override;

  // The longest Stop waits for the pass to end.
  static constexpr int kStopWaitMs = 3000;

  // Asks the pass to end and waits for it, at most kStopWaitMs: a read under
  // way ends at once, in whatever phase it is. True when the pass has ended.
  // The thread is never killed.
  bool Stop();

  void run() override;
  void handleMessage(const juce::Message& message) override;

  // The pass without the thread, for tests and for run().
  FeedFinding CheckNow();

 private:
  Setup setup_;
  NewVersionCallback on_new_version_;
  ReportCallback on_report_;
  FeedReader reader_;
};

// The default report: an asynchronous box with the translated texts.
void ShowVersionCheckReport(const FeedFinding& finding, const juce::String& applicationName);

}  // namespace Rivaze::Common
