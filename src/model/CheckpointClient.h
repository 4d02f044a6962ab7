#pragma once

namespace Rivaze {

// The part of the remote client that the clipboard needs: waiting until the
// instrument has applied every request sent so far.
class CheckpointClient {
 public:
  virtual ~CheckpointClient() = default;
  virtual bool Checkpoint(unsigned timeoutMs) = 0;
};

}  // namespace Rivaze
