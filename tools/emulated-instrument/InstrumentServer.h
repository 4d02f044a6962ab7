#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "EmulatedClientService.h"
#include "EmulatedDescriptorService.h"
#include "EmulatedEventService.h"
#include "EmulatedFileSystemService.h"
#include "EmulatedObjectService.h"
#include "EmulatedSoundLibraryService.h"
#include "EmulatedUndoService.h"
#include "Heartbeat.h"
#include "InstrumentState.h"
#include "zmqrpc/application.h"
#include "zmqrpc/server.h"

namespace Emulator {

// One run of the instrument, from Start to Stop or Die: the transport, the
// services it dispatches to, both bound sockets and the heartbeat.
class InstrumentServer {
 public:
  // Binds requests on `port` and notifications on `port` + 1 of `address`;
  // `port` 0 picks a free pair; a given port still in use is tried again
  // for `bind_retry_ms`. Throws std::runtime_error when that fails.
  // `serving_threads` (at least 1) serve the requests.
  InstrumentServer(InstrumentState& state, const std::string& address, std::uint16_t port,
                   int ping_interval_ms, int bind_retry_ms, int serving_threads);
  // Tears down orderly: running requests finish, the rest is closed.
  ~InstrumentServer();
  InstrumentServer(const InstrumentServer&) = delete;
  InstrumentServer& operator=(const InstrumentServer&) = delete;

  std::uint16_t RequestPort() const { return request_port_; }

  // Tells every client the instrument is going, then tears down.
  void Quit();
  // Tears down at once: nothing more is answered or published.
  void Die();

 private:
  void BindPair(const std::string& address, std::uint16_t port, int retry_ms);
  // A free pair below the ports the system hands out for outgoing
  // connections; false when none was found.
  bool BindPairBelowOutgoingRange(const std::string& address);
  void TearDown(bool orderly);

  InstrumentState& state_;
  EmulatedClientService client_service_;
  EmulatedObjectService object_service_;
  EmulatedDescriptorService descriptor_service_;
  EmulatedSoundLibraryService sound_library_service_;
  EmulatedFileSystemService file_system_service_;
  EmulatedUndoService undo_service_;
  EmulatedEventService event_service_;
  std::unique_ptr<zmqrpc::application> application_;
  std::unique_ptr<zmqrpc::server> server_;
  std::unique_ptr<Heartbeat> heartbeat_;
  std::uint16_t request_port_ = 0;
};

}  // namespace Emulator
