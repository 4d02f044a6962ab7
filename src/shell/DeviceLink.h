#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

namespace Rivaze::Common {

// The client to the instrument as the application's connection logic uses
// it. The application adapts the real client to it; tests give their own.
// The connection worker makes every call but TransferRunning, IsConnected,
// SynthRunning and EndCalls, which any thread may make.
class DeviceLink {
 public:
  virtual ~DeviceLink() = default;

  virtual void SetTimeLimits(int requestMs, int longRequestMs) = 0;
  // The client's connect result: 0 connected, 1 host not resolved, 3
  // refused, 4 no identification, 5 API mismatch, 6 wrong product, others.
  // May throw when the transport cannot open its sockets. Once `stop` is
  // requested it ends at once (the name lookup and the handshake included)
  // with 8, the connection lost.
  virtual std::uint32_t Connect(const std::string& clientName, const std::string& clientVersion,
                                const std::string& host, std::uint32_t port,
                                std::stop_token stop) = 0;
  // Ends every call of the connection (or of the attempt at one) under way
  // at once, as a closed connection, and every call made on it later.
  virtual void EndCalls() = 0;
  virtual void Disconnect() = 0;
  // Makes the application a listener of the connection's events.
  virtual void Listen() = 0;
  virtual void StopListening() = 0;
  virtual std::string RejectionReason() = 0;
  virtual std::string ProductNameCode() = 0;
  virtual std::string ProductVersion() = 0;
  // Looks up the root object "|" (and lets it go again).
  virtual bool HasRootObject() = 0;
  virtual void SetDateTime() = 0;
  // Connected now: the connection has not been lost or closed.
  virtual bool IsConnected() = 0;
  // Connected, with its notifications, and the sound engine runs.
  virtual bool SynthRunning() = 0;
  // A long request (a program transfer, a file transfer) is under way.
  virtual bool TransferRunning() = 0;
};

}  // namespace Rivaze::Common
