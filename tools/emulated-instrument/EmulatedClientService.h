/*
 * Declares the handlers for a connection's housekeeping requests, each answering on the channel it
 * is handed from the instrument state it shares with the other services. Add and Remove keep the
 * set of attached client ids under the clients mutex. Quit only answers and raises a flag for the
 * instrument's owner.
 */
#pragma once

#include "API/Message/ClientMessages.zmqrpc.h"
#include "ServedService.h"

namespace Emulator {

// The handshake and housekeeping of a connection: who the instrument is,
// which clients are attached, pings, the clock, quitting and checkpoints.
class EmulatedClientService : public ServedService<RiraDarazireZirarir::ClientService> {
 public:
  using ServedService::ServedService;

  void IdentifyServer(const RiraDarazireZirarir::ClientIdentifyServerRequest& request,
                      std::unique_ptr<zmqrpc::server_channel> channel) override;
  // Refused with the stored reason while a refusal is set; otherwise it hands out the next client
  // id.
  void Add(const RiraDarazireZirarir::ClientAddRequest& request,
           std::unique_ptr<zmqrpc::server_channel> channel) override;
  void Remove(const RiraDarazireZirarir::ClientRemoveRequest& request,
              std::unique_ptr<zmqrpc::server_channel> channel) override;
  void SetDateTime(const RiraDarazireZirarir::SetDateTimeRequest& request,
                   std::unique_ptr<zmqrpc::server_channel> channel) override;
  void Ping(const RiraDarazireZirarir::ClientPingRequest& request,
            std::unique_ptr<zmqrpc::server_channel> channel) override;
  void Quit(const RiraDarazireZirarir::ServerQuitRequest& request,
            std::unique_ptr<zmqrpc::server_channel> channel) override;
  // Answers, then publishes the checkpoint under its own mutex, so notifications follow the order
  // of the answers.
  void Checkpoint(const RiraDarazireZirarir::CheckpointRequest& request,
                  std::unique_ptr<zmqrpc::server_channel> channel) override;
};

}  // namespace Emulator
