#include "shell/ClientDeviceLink.h"

#include <utility>

#include "shell/DeviceConnection.h"

namespace Rivaze::Common {

ClientDeviceLink::~ClientDeviceLink() { StopListening(); }

void ClientDeviceLink::SetTimeLimits(int requestMs, int longRequestMs) {
  client_.request_time_limit_ms = requestMs;
  client_.long_request_time_limit_ms = longRequestMs;
}

std::uint32_t ClientDeviceLink::Connect(const std::string& clientName,
                                        const std::string& clientVersion, const std::string& host,
                                        std::uint32_t port, std::stop_token stop) {
  return client_.Connect(clientName, clientVersion, host, port, {}, std::move(stop));
}

void ClientDeviceLink::EndCalls() {
  // The session's end is every call's: the connection's receive thread
  // then finds it lost, unless a Disconnect ends it first.
  if (const auto session = client_.GetSession()) session->Close();
}

void ClientDeviceLink::Listen() {
  if (listening_.exchange(true)) return;
  client_.AddConnectionListener(this);
}

void ClientDeviceLink::StopListening() {
  if (!listening_.exchange(false)) return;
  client_.RemoveConnectionListener(this);
}

bool ClientDeviceLink::HasRootObject() {
  // The reference is let go again at once: only that it exists matters.
  // Without a proxy factory the directory builds no proxies; the server's
  // id for the root says as much about whether it can be reached.
  return client_.GetObjectByPath("|") != nullptr || client_.GetObjectId("|") != 0;
}

void ClientDeviceLink::ConnectionClosing(Client&) {
  if (auto* connection = connection_.load()) connection->ConnectionClosing();
}

void ClientDeviceLink::ConnectionClosed(Client&) {
  if (auto* connection = connection_.load()) connection->ConnectionClosed();
}

void ClientDeviceLink::SynthRunningChanged(Client&) {
  if (auto* connection = connection_.load()) connection->SynthRunningChanged();
}

}  // namespace Rivaze::Common
