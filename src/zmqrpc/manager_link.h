#pragma once

#include <shared_mutex>

#include "zmqrpc/broker_shared.h"
#include "zmqrpc/connection_manager.h"
#include "zmqrpc/pending_call.h"

namespace zmqrpc {

struct connection_manager::link {
  // Held shared by every thread inside an operation on the manager, and
  // exclusively by its destructor while it clears `manager`: once cleared,
  // nobody is inside and nobody gets in.
  std::shared_mutex mutex;
  connection_manager* manager = nullptr;
  call_registry calls;
  broker_shared shared;
};

}  // namespace zmqrpc
