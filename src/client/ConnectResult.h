#pragma once

#include <cstdint>

namespace Rivaze {

// Outcomes of Client::Connect. 2 is never returned.
namespace ConnectResult {
inline constexpr std::uint32_t kConnected = 0;
inline constexpr std::uint32_t kHostNotResolved = 1;
inline constexpr std::uint32_t kRefused = 3;
inline constexpr std::uint32_t kServerDidNotIdentify = 4;
inline constexpr std::uint32_t kApiMismatch = 5;
inline constexpr std::uint32_t kWrongProduct = 6;
// ZeroMQ refused to open the sockets or the endpoint.
inline constexpr std::uint32_t kSocketError = 7;
// The instrument accepted the client, but the connection ended (it quit or
// restarted, or a Disconnect came) before it could be announced. Another
// attempt may succeed.
inline constexpr std::uint32_t kConnectionLost = 8;
// The receive thread or the connection's own proxies could not be made;
// the instrument was told to forget the client.
inline constexpr std::uint32_t kStartFailed = 9;
}  // namespace ConnectResult

}  // namespace Rivaze
