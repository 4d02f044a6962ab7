#pragma once

#include "model/ListenerList.h"

namespace Rivaze {

class ChangeBroadcaster;

// Told that a broadcaster's state changed; it asks the broadcaster for what.
class ChangeListener {
 public:
  virtual ~ChangeListener() = default;
  virtual void OnChange(ChangeBroadcaster* source) = 0;
};

// Tells its listeners, in the order they were added, that something changed.
// Listeners may come and go from any thread, also from inside a report.
class ChangeBroadcaster {
 public:
  ChangeBroadcaster() = default;
  ChangeBroadcaster(const ChangeBroadcaster&) = delete;
  ChangeBroadcaster& operator=(const ChangeBroadcaster&) = delete;
  virtual ~ChangeBroadcaster() = default;

  // A listener is held once; the broadcaster does not own it.
  void AddChangeListener(ChangeListener* listener) { listeners_.Add(listener); }
  void RemoveChangeListener(ChangeListener* listener) { listeners_.Remove(listener); }

 protected:
  // Calls every listener on the calling thread.
  void SendChangeMessage() {
    listeners_.ForEach([this](ChangeListener* listener) { listener->OnChange(this); });
  }

 private:
  ListenerList<ChangeListener> listeners_;
};

}  // namespace Rivaze
