// announce-services: announces many "_vuzu-synth._tcp" services at once on
// the loopback interface only, through one client of the Avahi daemon (the
// DNS-SD library would open one per service), for the tests that need a
// crowded or misleading network.
//
//   announce-services --count N --name PREFIX [--host HOST] [--port P]
//
// The services are "PREFIX 1" to "PREFIX N". --host makes their address
// record point at HOST (a name nobody answers for gives resolves that fail);
// --port is what they announce (default 9, where nothing listens). Prints
// "published N" once the daemon has them all, then keeps them until SIGTERM
// or SIGINT.

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>
#include <net/if.h>
#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Settings {
  int count = 1;
  std::string name = "announced";
  std::string host;
  int port = 9;
};

AvahiSimplePoll* mainLoop = nullptr;
volatile sig_atomic_t stopRequested = 0;

void Stop(int) { stopRequested = 1; }

// The daemon takes a few dozen services per group; each group answers on its own.
constexpr int kPerGroup = 20;
int groupsLeft = 0;

void GroupChanged(AvahiEntryGroup*, AvahiEntryGroupState state, void* data) {
  const auto& settings = *static_cast<Settings*>(data);
  if (state == AVAHI_ENTRY_GROUP_ESTABLISHED) {
    if (--groupsLeft == 0) {
      std::printf("published %d\n", settings.count);
      std::fflush(stdout);
    }
  } else if (state == AVAHI_ENTRY_GROUP_COLLISION || state == AVAHI_ENTRY_GROUP_FAILURE) {
    std::fprintf(stderr, "announce-services: not announced (state %d)\n", static_cast<int>(state));
    avahi_simple_poll_quit(mainLoop);
  }
}

bool Announce(AvahiClient* client, Settings& settings) {
  const int loopback = static_cast<int>(if_nametoindex("lo"));
  if (loopback == 0) return false;
  AvahiEntryGroup* group = nullptr;
  for (int i = 1; i <= settings.count; ++i) {
    if (group == nullptr) {
      group = avahi_entry_group_new(client, GroupChanged, &settings);
      if (group == nullptr) return false;
      ++groupsLeft;
    }
    const std::string name = settings.name + " " + std::to_string(i);
    const int error = avahi_entry_group_add_service(
        group, loopback, AVAHI_PROTO_INET, static_cast<AvahiPublishFlags>(0), name.c_str(),
        "_vuzu-synth._tcp", nullptr, settings.host.empty() ? nullptr : settings.host.c_str(),
        static_cast<std::uint16_t>(settings.port), nullptr);
    if (error < 0) {
      std::fprintf(stderr, "announce-services: %s: %s\n", name.c_str(), avahi_strerror(error));
      return false;
    }
    if (i % kPerGroup == 0 || i == settings.count) {
      if (avahi_entry_group_commit(group) < 0) return false;
      group = nullptr;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--count")
      settings.count = std::atoi(argv[i + 1]);
    else if (option == "--name")
      settings.name = argv[i + 1];
    else if (option == "--host")
      settings.host = argv[i + 1];
    else if (option == "--port")
      settings.port = std::atoi(argv[i + 1]);
  }
  signal(SIGTERM, Stop);
  signal(SIGINT, Stop);
  mainLoop = avahi_simple_poll_new();
  int error = 0;
  AvahiClient* client = avahi_client_new(
      avahi_simple_poll_get(mainLoop), static_cast<AvahiClientFlags>(0), nullptr, nullptr, &error);
  if (client == nullptr) {
    std::fprintf(stderr, "announce-services: %s\n", avahi_strerror(error));
    return 1;
  }
  if (!Announce(client, settings)) {
    std::fprintf(stderr, "announce-services: %s\n", avahi_strerror(avahi_client_errno(client)));
    return 1;
  }
  // Short iterations, so a stop signal is seen soon.
  while (!stopRequested && avahi_simple_poll_iterate(mainLoop, 100) == 0) {
  }
  // Freeing the client withdraws every service.
  avahi_client_free(client);
  avahi_simple_poll_free(mainLoop);
  return 0;
}
