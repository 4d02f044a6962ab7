#pragma once

#include <atomic>

#include "client/Client.h"
#include "shell/DeviceLink.h"

namespace Rivaze::Common {

class DeviceConnection;

// The client to the instrument as the connection logic sees it; its
// connection events go to the connection logic, which only posts them.
class ClientDeviceLink : public DeviceLink, public Client::ConnectionListener {
 public:
  explicit ClientDeviceLink(Client& client) : client_(client) {}
  ~ClientDeviceLink() override;

  // Where the client's events go; null stops them.
  void SetConnection(DeviceConnection* connection) { connection_ = connection; }

  void SetTimeLimits(int requestMs, int longRequestMs) override;
  std::uint32_t Connect(const std::string& clientName, const std::string& clientVersion,
                        const std::string& host, std::uint32_t port, std::stop_token stop) override;
  void EndCalls() override;
  void Disconnect() override { client_.Disconnect(); }
  void Listen() override;
  void StopListening() override;
  std::string RejectionReason() override { return client_.rejection_reason; }
  std::string ProductNameCode() override { return client_.server_product_name_code; }
  std::string ProductVersion() override { return client_.server_product_version; }
  bool HasRootObject() override;
  void SetDateTime() override { client_.SetDateTime(); }
  bool IsConnected() override { return client_.IsConnected(); }
  bool SynthRunning() override { return client_.IsConnected() && client_.synth_running.load(); }
  bool TransferRunning() override { return client_.long_requests.load() > 0; }

  // Client::ConnectionListener, on the receive thread or inside Disconnect.
  void ConnectionClosing(Client&) override;
  void ConnectionClosed(Client&) override;
  void SynthRunningChanged(Client&) override;

 private:
  Client& client_;
  std::atomic<DeviceConnection*> connection_{nullptr};
  std::atomic<bool> listening_{false};
};

}  // namespace Rivaze::Common
