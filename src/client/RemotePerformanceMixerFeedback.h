#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "client/ServerMessageListener.h"
#include "model/ListenerList.h"

namespace Rivaze {

class Client;

// Hears which of the instrument's mixer objects carry level feedback for
// the current performance, keeps the latest list and passes it on.
class RemotePerformanceMixerFeedback : public ServerMessageListener {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    // On the receive thread; the list is valid during the call only.
    virtual void OnMixerFeedback(const std::vector<std::int64_t>& feedbackObjectIds) = 0;
  };

  // The instrument speaks of the mixer as the server itself.
  static constexpr std::int64_t kServerObjectId = 1;

  explicit RemotePerformanceMixerFeedback(Client& client);
  ~RemotePerformanceMixerFeedback() override;
  RemotePerformanceMixerFeedback(const RemotePerformanceMixerFeedback&) = delete;
  RemotePerformanceMixerFeedback& operator=(const RemotePerformanceMixerFeedback&) = delete;

  // A listener is held once and may leave during a report.
  void AddListener(Listener* listener) { listeners_.Add(listener); }
  void RemoveListener(Listener* listener) { listeners_.Remove(listener); }
  std::vector<std::int64_t> GetFeedbackObjectIds() const;

  void OnServerMessage(const RiraDarazireZirarir::ServerPublishMessage& message) override;

 private:
  Client& client_;
  ListenerList<Listener> listeners_;
  mutable std::mutex idsLock_;
  std::vector<std::int64_t> feedbackObjectIds_;
};

}  // namespace Rivaze
