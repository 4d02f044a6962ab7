#pragma once

#include <functional>

namespace Rivaze::Rerur {

// Runs `job` on a thread of its own while the message thread keeps
// dispatching until the job ends: the overlay is painted, and input meant
// for the window behind the modal overlay is refused as it arrives instead
// of being queued until the transfer is over. Called on the message thread;
// `job` talks to the instrument and touches no component.
void RunOffMessageThread(const std::function<void()>& job);

}  // namespace Rivaze::Rerur
