/*
 * Takes the "--publish [NAME]" option out of the program's arguments and announces the
 * instrument's port by DNS-SD on the loopback interface only. The constructor starts publishing,
 * and the service reports back through the DidPublish or DidNotPublish delegate callbacks. Each
 * callback stores the outcome under the mutex and wakes every waiter. WaitForOutcome blocks until
 * that first outcome arrives or the timeout passes, and the destructor stops the service and
 * detaches itself as delegate.
 */
#include "Announcement.h"

#include <net/if.h>

#include <chrono>

namespace Emulator {

std::optional<std::string> TakePublishOption(std::vector<std::string>& arguments) {
  std::optional<std::string> name;
  // The loop has no increment step: after an erase, i already indexes the next argument, so every
  // "--publish" is consumed and the last one decides the name.
  for (std::size_t i = 0; i < arguments.size();) {
    if (arguments[i] != "--publish") {
      ++i;
      continue;
    }
    // A following argument counts as the name only when it is non-empty and does not start with
    // '-'. For example, "--publish --port 5" uses the default name and removes only "--publish".
    const bool named =
        i + 1 < arguments.size() && !arguments[i + 1].empty() && arguments[i + 1][0] != '-';
    name = named ? arguments[i + 1] : kDefaultAnnouncedName;
    arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(i),
                    arguments.begin() + static_cast<std::ptrdiff_t>(i + (named ? 2 : 1)));
  }
  return name;
}

std::string PublishUsage() {
  return std::string("  --publish [NAME]     announce by DNS-SD as ") + kAnnouncedType +
         " on the loopback\n"
         "                       interface only (default NAME \"" +
         kDefaultAnnouncedName + "\")\n";
}

Announcement::Announcement(const std::string& name, std::uint16_t port)
    : service("local.", kAnnouncedType, name, port) {
  service.SetDelegate(this);
  // Only the loopback interface: nothing of a test instrument reaches a network.
  const unsigned loopback = if_nametoindex("lo");
  // if_nametoindex gives 0 when no such interface exists. The outcome is then set at once, so
  // WaitForOutcome returns it without waiting, and nothing is published.
  if (loopback == 0) {
    outcome = Outcome{false, "no loopback interface"};
    return;
  }
  service.Publish(0, loopback);
}

Announcement::~Announcement() {
  service.Stop();
  service.SetDelegate(nullptr);
}

std::optional<Announcement::Outcome> Announcement::WaitForOutcome(int timeoutMs) {
  std::unique_lock lock(mutex);
  // On timeout with no callback, the outcome is still empty and nullopt is returned.
  answered.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                    [this] { return outcome.has_value(); });
  return outcome;
}

void Announcement::DidPublish(Bonjour::Service*, Bonjour::DNSServiceErrorType,
                              const std::string& name, const std::string&, const std::string&) {
  std::lock_guard lock(mutex);
  outcome = Outcome{true, name};
  answered.notify_all();
}

void Announcement::DidNotPublish(Bonjour::Service*, Bonjour::DNSServiceErrorType error,
                                 const std::string&, const std::string&, const std::string&) {
  std::lock_guard lock(mutex);
  outcome = Outcome{false, "DNS-SD error " + std::to_string(error)};
  answered.notify_all();
}

}  // namespace Emulator
