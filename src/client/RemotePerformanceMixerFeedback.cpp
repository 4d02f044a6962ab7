/*
 * Keeps the latest list of mixer feedback object ids that the server publishes, and hands each new
 * list to the registered listeners. It is registered under the server's own object id for its
 * whole lifetime. Each list is stored under idsLock_, so GetFeedbackObjectIds returns a copy, and
 * listeners are told after that lock is released.
 */
#include "client/RemotePerformanceMixerFeedback.h"

#include "client/Client.h"

namespace Rivaze {

namespace rdz = RiraDarazireZirarir;

RemotePerformanceMixerFeedback::RemotePerformanceMixerFeedback(Client& client) : client_(client) {
  client_.AddServerMessageListener(kServerObjectId, this);
}

RemotePerformanceMixerFeedback::~RemotePerformanceMixerFeedback() {
  client_.RemoveServerMessageListener(kServerObjectId, this);
}

std::vector<std::int64_t> RemotePerformanceMixerFeedback::GetFeedbackObjectIds() const {
  std::lock_guard<std::mutex> lock(idsLock_);
  return feedbackObjectIds_;
}

void RemotePerformanceMixerFeedback::OnServerMessage(const rdz::ServerPublishMessage& message) {
  // Other message types arriving for the server's id are ignored here.
  if (message.server_message_type_case() != rdz::ServerPublishMessage::kPerformanceMixerFeedback) {
    return;
  }
  const auto& ids = message.performance_mixer_feedback().feedback_object_id();
  std::vector<std::int64_t> list(ids.begin(), ids.end());
  {
    std::lock_guard<std::mutex> lock(idsLock_);
    feedbackObjectIds_ = list;
  }
  // Each listener reads the list as this notification left it.
  listeners_.ForEach([&list](Listener* listener) { listener->OnMixerFeedback(list); });
}

}  // namespace Rivaze
