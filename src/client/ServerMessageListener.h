#pragma once

#include "API/Message/ServerMessages.pb.h"

namespace Rivaze {

// Hears the server's notifications for the object ids it registered for with
// the client. Called on the client's receive thread; an exception thrown here
// is caught and dropped by the client.
class ServerMessageListener {
 public:
  virtual ~ServerMessageListener() = default;
  virtual void OnServerMessage(const RiraDarazireZirarir::ServerPublishMessage& message) = 0;
};

}  // namespace Rivaze
