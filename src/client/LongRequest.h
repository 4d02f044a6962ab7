#pragma once

#include "client/Client.h"

namespace Rivaze {

// Brackets one long request: while any runs, the receive loop neither
// counts silent polls nor pings, and its end counts as a sign of life.
class LongRequest {
 public:
  explicit LongRequest(Client& client) : client_(client) { client_.BeginLongRequest(); }
  ~LongRequest() { client_.EndLongRequest(); }
  LongRequest(const LongRequest&) = delete;
  LongRequest& operator=(const LongRequest&) = delete;

 private:
  Client& client_;
};

}  // namespace Rivaze
