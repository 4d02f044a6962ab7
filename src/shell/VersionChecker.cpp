#include "shell/VersionChecker.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Rivaze::Common {
namespace {

struct UpdateMessage : juce::Message {
  explicit UpdateMessage(FeedFinding found) : finding(std::move(found)) {}
  FeedFinding finding;
};

}  // namespace

VersionChecker::VersionChecker(Setup setup, NewVersionCallback onNewVersion,
                               ReportCallback onReport)
    : juce::Thread("VersionChecker"),
      setup_(std::move(setup)),
      on_new_version_(std::move(onNewVersion)),
      on_report_(std::move(onReport)) {}

VersionChecker::~VersionChecker() {
  Stop();
  // The object owns its thread: it goes only once the thread has ended.
  waitForThreadToExit(-1);
}

bool VersionChecker::Stop() {
  signalThreadShouldExit();
  reader_.Cancel();
  return waitForThreadToExit(kStopWaitMs);
}

FeedFinding VersionChecker::CheckNow() {
  const auto read = reader_.Read(setup_.feedUrl);
  if (!read.ok) {
    FeedFinding finding;
    finding.reason = read.error;
    return finding;
  }
  return ScanFeed(read.bytes, setup_.applicationName, setup_.applicationVersion,
                  setup_.skipVersion);
}

void VersionChecker::run() {
  const auto finding = CheckNow();
  if (threadShouldExit()) return;
  // A check at start-up speaks only when there is something to offer.
  if (finding.kind == FeedFinding::Kind::kNewVersion || setup_.userInitiated)
    postMessage(new UpdateMessage(finding));
}

void VersionChecker::handleMessage(const juce::Message& message) {
  const auto* update = dynamic_cast<const UpdateMessage*>(&message);
  if (update == nullptr) return;
  if (update->finding.kind == FeedFinding::Kind::kNewVersion) {
    if (on_new_version_) on_new_version_(update->finding.version, update->finding.url);
  } else if (on_report_) {
    on_report_(update->finding);
  }
}

void ShowVersionCheckReport(const FeedFinding& finding, const juce::String& applicationName) {
  if (finding.kind == FeedFinding::Kind::kError) {
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, TRANS("Error"),
                                           TRANS("Unable to communicate with server."));
  } else {
    juce::AlertWindow::showMessageBoxAsync(
        juce::MessageBoxIconType::InfoIcon, TRANS("You are up to date!"),
        TRANS("This is the latest version of %APPNAME%.").replace("%APPNAME%", applicationName));
  }
}

}  // namespace Rivaze::Common
