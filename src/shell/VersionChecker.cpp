#include "shell/VersionChecker.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <juce_gui_basics/juce_gui_basics.h>

namespace Rivaze::Common {
namespace {

FeedFinding Check(FeedReader& reader, const VersionChecker::Setup& setup) {
  const auto read = reader.Read(setup.feedUrl);
  if (!read.ok) {
    FeedFinding finding;
    finding.reason = read.error;
    return finding;
  }
  return ScanFeed(read.bytes, setup.applicationName, setup.applicationVersion, setup.skipVersion);
}

}  // namespace

// What the pass's thread uses, shared with the checker: a thread that is
// let go keeps it for as long as it runs, and never reaches the checker.
struct VersionChecker::Pass {
  explicit Pass(Setup passSetup) : setup(std::move(passSetup)) {}

  const Setup setup;
  FeedReader reader;
  std::mutex mutex;
  std::condition_variable ended_changed;
  bool running = false;
  // Set by Stop: the finding is posted no more.
  bool stopped = false;
  // Read and written on the message thread only: whom a posted finding
  // reaches, until Stop.
  VersionChecker* checker = nullptr;
};

VersionChecker::VersionChecker(Setup setup, NewVersionCallback onNewVersion,
                               ReportCallback onReport)
    : pass_(std::make_shared<Pass>(std::move(setup))),
      on_new_version_(std::move(onNewVersion)),
      on_report_(std::move(onReport)) {
  pass_->checker = this;
}

VersionChecker::~VersionChecker() { Stop(); }

void VersionChecker::Start() {
  if (thread_.joinable()) return;
  {
    std::lock_guard lock(pass_->mutex);
    if (pass_->stopped) return;
    pass_->running = true;
  }
  thread_ = std::thread([pass = pass_] {
    pthread_setname_np(pthread_self(), "VersionChecker");
    const auto finding = Check(pass->reader, pass->setup);
    std::lock_guard lock(pass->mutex);
    // A stopped checker's message loop may be ending, or gone: nothing is
    // posted to it any more.
    if (!pass->stopped &&
        (finding.kind == FeedFinding::Kind::kNewVersion || pass->setup.userInitiated)) {
      // A check at start-up speaks only when there is something to offer.
      juce::MessageManager::callAsync([pass, finding] {
        if (pass->checker != nullptr) pass->checker->Deliver(finding);
      });
    }
    pass->running = false;
    pass->ended_changed.notify_all();
  });
}

bool VersionChecker::IsRunning() const {
  std::lock_guard lock(pass_->mutex);
  return pass_->running;
}

bool VersionChecker::Stop() {
  pass_->checker = nullptr;
  pass_->reader.Cancel();
  std::unique_lock lock(pass_->mutex);
  pass_->stopped = true;
  // Waited for once: a pass let go is not waited for again.
  if (!thread_.joinable()) return !pass_->running;
  const bool ended = pass_->ended_changed.wait_for(lock, std::chrono::milliseconds(kStopWaitMs),
                                                   [this] { return !pass_->running; });
  lock.unlock();
  if (ended)
    thread_.join();
  else
    thread_.detach();
  return ended;
}

FeedFinding VersionChecker::CheckNow() { return Check(pass_->reader, pass_->setup); }

void VersionChecker::Deliver(const FeedFinding& finding) {
  if (finding.kind == FeedFinding::Kind::kNewVersion) {
    if (on_new_version_) on_new_version_(finding.version, finding.url);
  } else if (on_report_) {
    on_report_(finding);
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
