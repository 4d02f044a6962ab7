#pragma once

// The emulated instrument's DNS-SD announcement, as a real instrument makes
// it, but on the loopback interface only: "--publish [NAME]" on the program's
// command line.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dnssd/Service.h"

namespace Emulator {

inline constexpr const char* kAnnouncedType = "_vuzu-synth._tcp";
// Begins with a device name the librarian accepts.
inline constexpr const char* kDefaultAnnouncedName = "rerur Emulated Instrument";

// Takes "--publish [NAME]" out of the arguments: the name to announce
// (the default when none follows), or nothing when the option is absent.
std::optional<std::string> TakePublishOption(std::vector<std::string>& arguments);

std::string PublishUsage();

// Announces the instrument's request port while it lives.
class Announcement : private Bonjour::Service::Delegate {
 public:
  Announcement(const std::string& name, std::uint16_t port);
  ~Announcement() override;

  // Waits for the DNS-SD daemon's answer: the name it announced (it may
  // differ when the name was taken), or an error text.
  struct Outcome {
    bool published = false;
    std::string text;
  };
  std::optional<Outcome> WaitForOutcome(int timeoutMs);

 private:
  void DidPublish(Bonjour::Service*, Bonjour::DNSServiceErrorType, const std::string& name,
                  const std::string&, const std::string&) override;
  void DidNotPublish(Bonjour::Service*, Bonjour::DNSServiceErrorType error, const std::string&,
                     const std::string&, const std::string&) override;

  std::mutex mutex;
  std::condition_variable answered;
  std::optional<Outcome> outcome;
  Bonjour::Service service;
};

}  // namespace Emulator
