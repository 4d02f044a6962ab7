/*
 * Tests how Object keeps and notifies its listeners and how it handles names, child trees, paths
 * and storage values, using FakeObject. RecordingListener appends "name:event" lines to a shared
 * log and can run an onEvent action inside its rename and value callbacks. With that action the
 * cases can remove, add or throw while a broadcast is under way. The expectations fix the rules:
 * removals during a broadcast null the entry and are compacted when it ends, additions wait for
 * the next broadcast, and an exception propagates without leaving the list damaged.
 */
#include "model/Object.h"

#include <functional>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "FakeObject.h"
#include "support/BoundedWaits.h"

namespace Rivaze {
namespace {

using testing::FakeObject;

// Records the events it receives and can run an action inside a callback.
class RecordingListener : public Object::Listener {
 public:
  // The log is borrowed and must outlive the listener.
  explicit RecordingListener(std::string name, std::vector<std::string>* log)
      : name_(std::move(name)), log_(log) {}
  void OnRenamed(Object*) override {
    log_->push_back(name_ + ":renamed");
    if (onEvent) onEvent();
  }
  void OnValueChanged(Object*, int kind) override {
    log_->push_back(name_ + ":value" + std::to_string(kind));
    if (onEvent) onEvent();
  }
  void OnObjectDeleted(Object*) override { log_->push_back(name_ + ":deleted"); }
  void OnChildrenRemoved(Object*, int index, int count) override {
    log_->push_back(name_ + ":removed" + std::to_string(index) + "+" + std::to_string(count));
  }
  // Runs after logging, in OnRenamed and OnValueChanged only.
  std::function<void()> onEvent;

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

TEST(ObjectListeners, RemovalDuringBroadcast) {
  std::vector<std::string> log;
  RecordingListener a("a", &log), b("b", &log), c("c", &log);
  FakeObject object("o");
  object.AddListener(&a);
  object.AddListener(&b);
  object.AddListener(&c);
  // Adding a listener already present is ignored, so the count stays 3.
  object.AddListener(&a);  // a second add keeps one entry
  EXPECT_EQ(object.GetListenerCount(), 3u);

  // a removes itself and c; c is not called by the running broadcast.
  a.onEvent = [&] {
    object.RemoveListener(&a);
    object.RemoveListener(&c);
  };
  // Listeners run in registration order: a goes first and removes a and c, and b still runs.
  object.BroadcastRenamed();
  EXPECT_EQ(log, (std::vector<std::string>{"a:renamed", "b:renamed"}));
  EXPECT_EQ(object.GetListenerCount(), 1u) << "null entries are compacted when the broadcast ends";

  object.RemoveListener(&c);  // absent: nothing happens
  EXPECT_EQ(object.GetListenerCount(), 1u);
}

// A listener that ends the object's listening during a broadcast: nobody after
// it is called, and the list is empty once the broadcast ends.
TEST(ObjectListeners, RemoveAllDuringBroadcast) {
  std::vector<std::string> log;
  RecordingListener a("a", &log), b("b", &log);
  FakeObject object("o");
  object.AddListener(&a);
  object.AddListener(&b);
  // Clearing all listeners from inside a's callback keeps b from being called.
  a.onEvent = [&] { object.RemoveAllListeners(); };
  object.BroadcastRenamed();
  EXPECT_EQ(log, (std::vector<std::string>{"a:renamed"}));
  EXPECT_EQ(object.GetListenerCount(), 0u);
}

// A listener that throws ends the broadcast; removals made meanwhile still
// take effect and the object goes on notifying.
TEST(ObjectListeners, ThrowingListenerLeavesTheListUsable) {
  std::vector<std::string> log;
  RecordingListener a("a", &log), b("b", &log);
  FakeObject object("o");
  object.AddListener(&a);
  object.AddListener(&b);
  a.onEvent = [&] {
    object.RemoveListener(&a);
    throw std::runtime_error("listener failed");
  };
  // The exception escapes BroadcastRenamed, but a's removal still holds, so only b is left and the
  // next broadcast logs just b.
  EXPECT_THROW(object.BroadcastRenamed(), std::runtime_error);
  EXPECT_EQ(object.GetListenerCount(), 1u);
  object.BroadcastRenamed();
  EXPECT_EQ(log, (std::vector<std::string>{"a:renamed", "b:renamed"}));
}

// The kinds travel to the instrument as these numbers.
TEST(ObjectListeners, ChangeKindsKeepTheirValues) {
  EXPECT_EQ(kChangedByUser, 0);
  EXPECT_EQ(kChangedByApplication, 1);
  EXPECT_EQ(kChangedInternally, 2);
}

TEST(ObjectListeners, AddedDuringBroadcastWaitsForTheNext) {
  std::vector<std::string> log;
  RecordingListener a("a", &log), late("late", &log);
  FakeObject object("o");
  object.AddListener(&a);
  // late is added inside a's value callback, so the first broadcast reaches only a and the second
  // reaches both, in registration order.
  a.onEvent = [&] { object.AddListener(&late); };
  object.BroadcastValueChanged(2);
  EXPECT_EQ(log, (std::vector<std::string>{"a:value2"}));
  a.onEvent = nullptr;
  object.BroadcastValueChanged(0);
  EXPECT_EQ(log, (std::vector<std::string>{"a:value2", "a:value0", "late:value0"}));
}

TEST(ObjectListeners, RemovalFromAnotherObjectsBroadcastIsCompactedAtTheEnd) {
  std::vector<std::string> log;
  RecordingListener onFirst("f", &log), onSecond("s", &log);
  FakeObject first("first"), second("second");
  first.AddListener(&onFirst);
  second.AddListener(&onSecond);
  // onSecond is removed during first's broadcast, not second's; second never calls it and ends
  // with an empty list.
  onFirst.onEvent = [&] { second.RemoveListener(&onSecond); };
  first.BroadcastRenamed();
  second.BroadcastRenamed();
  EXPECT_EQ(log, (std::vector<std::string>{"f:renamed"}));
  EXPECT_EQ(second.GetListenerCount(), 0u);
}

// Listeners come and go from several threads: removing from an object whose
// listener vector another thread is creating must not read it unguarded (a
// thread sanitizer build shows the race).
TEST(ObjectListeners, RemovalWhileAnotherThreadAddsTheFirstListener) {
  std::vector<std::string> log;
  RecordingListener added("added", &log), absent("absent", &log);
  // Repeated 50 times so that the add on the other thread and the removal of an absent listener
  // overlap in some rounds.
  for (int round = 0; round < 50; ++round) {
    FakeObject object("o");
    Rivaze::testing::BoundedThread adder([&] { object.AddListener(&added); });
    object.RemoveListener(&absent);
    adder.JoinWithin("adding the listener did not end");
    // Removing the absent listener must not cancel the concurrent add.
    EXPECT_EQ(object.GetListenerCount(), 1u);
  }
}

TEST(ObjectListeners, ForwardingListenerOnlyWhenForwardEventsIsSet) {
  FakeObject root("root");
  FakeObject* child = root.AddChild("child");
  std::vector<std::string> log;
  RecordingListener forwarding("fwd", &log);
  FakeObject::Context().forwarding = &forwarding;
  // Before SetForwardEvents the forwarding listener gets nothing.
  child->BroadcastRenamed();
  EXPECT_TRUE(log.empty());
  child->SetForwardEvents();
  EXPECT_TRUE(root.GetForwardEvents()) << "set on every ancestor";
  child->BroadcastRenamed();
  // Context() is shared by every FakeObject, so the forwarding listener is cleared once the
  // broadcasts are done to keep it out of later tests.
  FakeObject::Context().forwarding = nullptr;
  EXPECT_EQ(log, (std::vector<std::string>{"fwd:renamed"}));
}

TEST(ObjectEvents, RenameDeleteAndRemoveChildren) {
  std::vector<std::string> log;
  RecordingListener a("a", &log);
  FakeObject object("same");
  object.AddChild("x");
  object.AddChild("y");
  object.AddListener(&a);

  // Renaming to the current name raises no event.
  object.Rename("same");
  EXPECT_TRUE(log.empty()) << "renaming to the current name raises nothing";
  object.Rename("other");
  EXPECT_EQ(object.GetName(), "other");

  // Index 2 equals the child count and count 0 are both refused with no event; index 1 with count
  // 5 removes the one child there and reports 1+5 as asked.
  EXPECT_FALSE(object.RemoveChildren(2, 1, 0)) << "index equal to the child count";
  EXPECT_FALSE(object.RemoveChildren(0, 0, 0)) << "count 0";
  EXPECT_TRUE(object.RemoveChildren(1, 5, 0)) << "the count is not cut first";
  EXPECT_EQ(object.GetNumChildren(), 1);

  // NotifyDeleted sends the deleted event and then drops every listener.
  object.NotifyDeleted();
  EXPECT_EQ(log, (std::vector<std::string>{"a:renamed", "a:removed1+5", "a:deleted"}));
  EXPECT_EQ(object.GetListenerCount(), 0u);
}

TEST(ObjectTree, PathsAndLookups) {
  FakeObject root("root");
  FakeObject* prefs = root.AddChild("System Preferences");
  FakeObject* click = prefs->AddChild("High Click");
  FakeObject* tune = prefs->AddChild("Master Tune");

  // Paths split on '|'; the empty segments from the leading '|' and the '||' are skipped, and '..'
  // climbs to the parent.
  EXPECT_EQ(root.FindObjectByPath("|System Preferences||High Click"), click);
  EXPECT_EQ(click->FindObjectByPath("..|Master Tune"), tune);
  // A missing segment gives nullptr rather than a partial match, and an empty path names the
  // receiver.
  EXPECT_EQ(root.FindObjectByPath("|System Preferences|Missing|High Click"), nullptr);
  EXPECT_EQ(root.FindObjectByPath(""), &root);
  EXPECT_EQ(prefs->IndexOfChildByName("Master Tune"), 1);
  EXPECT_EQ(prefs->IndexOfChild(click), 0);
  EXPECT_EQ(prefs->IndexOfChildByName("nothing"), -1);
  EXPECT_TRUE(click->IsDescendantOf(&root));
  // An object is not its own descendant.
  EXPECT_FALSE(click->IsDescendantOf(click));

  root.storable = true;
  prefs->storable = false;
  click->storable = false;
  // FindStorableAncestor passes over click itself and its non-storable parent to reach root.
  EXPECT_EQ(click->FindStorableAncestor(), &root);
}

TEST(ObjectNames, Validity) {
  // The empty name is valid; '|', the path separator, and a newline are not, and nullptr is
  // rejected.
  EXPECT_TRUE(Object::IsValidName(""));
  EXPECT_TRUE(Object::IsValidName("Init Program"));
  EXPECT_FALSE(Object::IsValidName("a|b"));
  EXPECT_FALSE(Object::IsValidName("a\nb"));
  EXPECT_FALSE(Object::IsValidName(nullptr));
  EXPECT_TRUE(Object::IsFilterMatrixOrObject("Filter Matrix"));
  EXPECT_FALSE(Object::IsFilterMatrixOrObject("object"));
  EXPECT_EQ(ColonSeparator(), ": ");
}

// Converts to storage by multiplying by 10 and back by integer division, so a stored 70 reads as
// 7.
class UnitDescriptor : public DummyParameterDescriptor {
 public:
  explicit UnitDescriptor(std::string unit) : unit_(std::move(unit)) {}
  std::string GetUnitText() const override { return unit_; }
  ParameterValue ConvertValueToStorage(const ParameterValue& v) const override {
    return ParameterValue::FromInt32(v.ToInt32() * 10);
  }
  ParameterValue ConvertValueFromStorage(const ParameterValue& v) const override {
    return ParameterValue::FromInt32(v.ToInt32() / 10);
  }

 private:
  std::string unit_;
};

TEST(ObjectValues, UnitTextAndStorageForm) {
  FakeObject object("o");
  const auto fifty = ParameterValue::FromInt32(50);
  UnitDescriptor percent("%"), ms("ms"), none("");
  object.descriptor = &percent;
  // "%" attaches without a space, other units take one, and an empty unit adds nothing.
  EXPECT_EQ(object.GetValueTextWithUnit(fifty), "50%");
  object.descriptor = &ms;
  EXPECT_EQ(object.GetValueTextWithUnit(fifty), "50 ms");
  object.descriptor = &none;
  EXPECT_EQ(object.GetValueTextWithUnit(fifty), "50");

  object.SetValueFromStorage(ParameterValue::FromInt32(70));
  EXPECT_EQ(object.GetValue().ToInt32(), 7);
  ParameterValue stored;
  Object::GetStorageValue(&object, stored);
  EXPECT_EQ(stored.ToInt32(), 70);
  // object outlives the three descriptors declared after it, so its pointer is cleared before they
  // are destroyed.
  object.descriptor = nullptr;
}

}  // namespace
}  // namespace Rivaze
