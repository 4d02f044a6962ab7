/*
 * Tests the client's mirror of the instrument's undo manager. The mirror's state (whether undo or
 * redo is possible, their descriptions, the dirty flag) changes when the instrument reports a
 * change, and change listeners are told. Managers are looked up by connection and id in a
 * registry: objects naming the same manager share one, concurrent lookups get a single survivor,
 * and the entry goes once no holder is left. Reads of the status may run on other threads,
 * SetDirty acts locally, and requests fail quietly when the instrument is gone.
 */
#include <atomic>
#include <functional>
#include <latch>
#include <thread>
#include <vector>

#include "ProxyTestSupport.h"
#include "client/RemoteUndoManager.h"

namespace Rivaze::testing {
namespace {

namespace rdz = RiraDarazireZirarir;

// Atomic, because the test thread polls the count while change notifications may arrive on another
// thread.
struct CountingChangeListener : ChangeListener {
  void OnChange(ChangeBroadcaster*) override { ++changes; }
  std::atomic<int> changes{0};
};

struct Status {
  bool canUndo;
  std::string undoDescription;
  bool canRedo;
  std::string redoDescription;
};

// True only when all four parts of the status match.
bool Mirrors(const UndoManagerBase& manager, const Status& expected) {
  return manager.CanUndo() == expected.canUndo &&
         manager.GetUndoDescription() == expected.undoDescription &&
         manager.CanRedo() == expected.canRedo &&
         manager.GetRedoDescription() == expected.redoDescription;
}

class UndoManagers : public ProxyFixture {
 protected:
  // Null when the path names no proxy, so tests can assert on the manager directly.
  UndoManagerBase* Manager(const std::string& path) {
    RemoteProxy* proxy = Proxy(path);
    return proxy == nullptr ? nullptr : proxy->GetUndoManager();
  }
};

TEST_F(UndoManagers, StatusFollowsTheInstrumentsNotifications) {
  UndoManagerBase* undo = Manager("|System Preferences|Metronome Volume");
  ASSERT_NE(undo, nullptr);
  EXPECT_FALSE(undo->IsDirty());
  CountingChangeListener listener;
  undo->AddChangeListener(&listener);

  // result tells whether the act must produce a change notification; after is the status the
  // mirror must reach.
  struct Step {
    const char* name;
    std::function<void()> act;
    bool result;
    Status after;
  };
  const Step steps[] = {
      {"a change on the panel",
       [&] { instrument.BeginUndoTransaction("Volume"); },
       true,
       {true, "Volume", false, ""}},
      {"a transaction opened here",
       [&] { undo->BeginNewTransaction("Click"); },
       true,
       {true, "Click", false, ""}},
      {"undo", [&] { EXPECT_TRUE(undo->Undo()); }, true, {true, "Volume", true, "Click"}},
      {"undo of the current transaction",
       [&] { EXPECT_TRUE(undo->UndoCurrentTransaction()); },
       true,
       {false, "", true, "Volume"}},
      {"undo with nothing left fails and changes nothing",
       [&] { EXPECT_FALSE(undo->Undo()); },
       false,
       {false, "", true, "Volume"}},
      {"redo", [&] { EXPECT_TRUE(undo->Redo()); }, true, {true, "Volume", true, "Click"}},
      {"clearing the future",
       [&] { undo->ClearFutureTransactions(); },
       true,
       {true, "Volume", false, ""}},
      {"clearing the history", [&] { undo->ClearUndoHistory(); }, true, {false, "", false, ""}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const int before = listener.changes;
    step.act();
    // The mirror changes only when the instrument says so, and the
    // listeners hear of each change.
    if (step.result) {
      // Waits for the count to rise past its value before the act; a step expected to fail only
      // checks that the status stayed the same.
      EXPECT_TRUE(Eventually([&] { return listener.changes > before; }));
    }
    EXPECT_TRUE(Eventually([&] { return Mirrors(*undo, step.after); }));
  }
  // The sequence of steps leaves the manager dirty.
  EXPECT_TRUE(undo->IsDirty());
  undo->RemoveChangeListener(&listener);
}

TEST_F(UndoManagers, ObjectsNamingOneManagerShareItWhileAnyHoldsIt) {
  UndoManagerBase* first = Manager("|System Preferences");
  UndoManagerBase* second = Manager("|Velorin|Set List");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  // Two objects naming one manager cause a single status request.
  EXPECT_EQ(instrument.CountRequests("UndoService.GetStatus"), 1);

  // Once every object let go, the next one makes a new manager that asks
  // for the status again.
  kept.clear();
  ASSERT_TRUE(Eventually([] { return RemoteUndoManager::CountRegistered() == 0; }));
  instrument.BeginUndoTransaction("Tempo");
  // Waits until the instrument can undo, so the new manager's status request sees "Tempo".
  ASSERT_TRUE(Eventually([&] { return instrument.UndoStatus().can_undo(); }));
  UndoManagerBase* renewed = Manager("|System Preferences");
  ASSERT_NE(renewed, nullptr);
  EXPECT_EQ(instrument.CountRequests("UndoService.GetStatus"), 2);
  EXPECT_TRUE(renewed->CanUndo());
  EXPECT_EQ(renewed->GetUndoDescription(), "Tempo");
}

// In each round, eight threads released together by the latch all ask for the same id and must get
// one pointer; the round's holders go at its end, so none is registered after the last round.
TEST_F(UndoManagers, ThreadsAskingAtOnceGetOneManagerThatStaysRegistered) {
  const std::int64_t id = Emulator::Instrument::UndoManagerId();
  constexpr int kThreads = 8;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    std::vector<boost::shared_ptr<RemoteUndoManager>> got(kThreads);
    std::latch start(kThreads);
    std::vector<BoundedThread> threads;
    for (auto& slot : got) {
      // p is the address of this thread's own element, so no two threads write the same slot.
      threads.emplace_back([&, p = &slot] {
        start.arrive_and_wait();
        *p = RemoteUndoManager::Get(client, client.GetSession(), id);
      });
    }
    for (auto& t : threads) t.JoinWithin("a thread asking for the undo manager did not end");
    for (const auto& manager : got) {
      ASSERT_NE(manager, nullptr);
      EXPECT_EQ(manager, got.front());
    }
    // Managers made in vain are gone by now; none took the survivor's entry
    // with it, so the next request still finds the survivor.
    EXPECT_EQ(RemoteUndoManager::Get(client, client.GetSession(), id), got.front());
    EXPECT_EQ(RemoteUndoManager::CountRegistered(), 1u);
  }
  EXPECT_EQ(RemoteUndoManager::CountRegistered(), 0u);
}

// A second connection to the same instrument gets a different manager for the same id, and asking
// it again returns that one.
TEST_F(UndoManagers, EachConnectionHasItsOwn) {
  STGClient other;
  UseQuickLiveness(other);
  ASSERT_EQ(
      other.Connect("rerur Sound Librarian", "1.3.0", "127.0.0.1", instrument.RequestPort(), ""),
      ConnectResult::kConnected);
  ASSERT_TRUE(AwaitNotificationStream(other, instrument));
  const std::int64_t id = Emulator::Instrument::UndoManagerId();
  {
    boost::shared_ptr<RemoteUndoManager> mine =
        RemoteUndoManager::Get(client, client.GetSession(), id);
    boost::shared_ptr<RemoteUndoManager> theirs =
        RemoteUndoManager::Get(other, other.GetSession(), id);
    // The other's manager asks through the other connection, and it hears
    // what that connection hears.
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(RemoteUndoManager::Get(other, other.GetSession(), id), theirs);
    instrument.BeginUndoTransaction("Both");
    // A transaction begun on the instrument reaches both mirrors, each through its own connection.
    EXPECT_TRUE(Eventually([&] { return mine->CanUndo() && theirs->CanUndo(); }));
  }
  other.Disconnect();
}

TEST_F(UndoManagers, ReadersNeverSeeAHalfWrittenStatus) {
  UndoManagerBase* undo = Manager("|System Preferences|High Click");
  ASSERT_NE(undo, nullptr);
  std::atomic<bool> done{false};
  // Reads in a loop while 50 transactions arrive; each description must be empty or begin with
  // "Step ", never a mix of two writes.
  BoundedThread reader([&] {
    while (!done) {
      const std::string text = undo->GetUndoDescription();
      // rfind at position 0 is a prefix test.
      EXPECT_TRUE(text.empty() || text.rfind("Step ", 0) == 0) << text;
      undo->CanRedo();
      undo->IsDirty();
    }
  });
  for (int i = 0; i < 50; ++i) instrument.BeginUndoTransaction("Step " + std::to_string(i));
  EXPECT_TRUE(Eventually([&] { return undo->GetUndoDescription() == "Step 49"; }));
  done = true;
  reader.JoinWithin("the status reader did not stop");
}

TEST_F(UndoManagers, SetDirtyShowsAtOnceEvenWithoutTheInstrument) {
  UndoManagerBase* undo = Manager("|Velorin");
  ASSERT_NE(undo, nullptr);
  ASSERT_FALSE(undo->IsDirty());
  // Requests to the dead instrument fail within 200 ms instead of the usual limits.
  client.request_time_limit_ms = 200;
  client.long_request_time_limit_ms = 200;
  instrument.Die();
  // The dirty flag is set locally, so it shows even though nothing reaches the instrument.
  undo->SetDirty();
  EXPECT_TRUE(undo->IsDirty());
  // Every other request fails quietly with the instrument gone.
  EXPECT_FALSE(undo->Undo());
  EXPECT_FALSE(undo->Redo());
  undo->BeginNewTransaction("Lost");
  undo->ClearUndoHistory();
  EXPECT_TRUE(undo->IsDirty());
  // Actions of this side are not the instrument's to undo.
  struct Action : UndoableAction {
    bool Perform() override { return true; }
    bool Undo() override { return true; }
  };
  // Perform refuses a locally made action and leaves the manager not performing.
  EXPECT_FALSE(undo->Perform(std::make_unique<Action>(), "Local"));
  EXPECT_FALSE(undo->IsPerforming());
}

}  // namespace
}  // namespace Rivaze::testing
