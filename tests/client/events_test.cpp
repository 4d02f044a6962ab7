#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <zmq.hpp>

#include "ProxyTestSupport.h"
#include "client/RemoteUndoManager.h"
#include "model/EventManagerBase.h"
#include "zmqrpc/rpc.h"
#include "zmqrpc/rpc_channel.h"

namespace Rivaze::testing {
namespace {

namespace rdz = RiraDarazireZirarir;

using Events = ProxyFixture;

TEST_F(Events, ReachTheInstrumentInOrder) {
  EventManagerBase* events = client.GetEventManager();
  ASSERT_NE(events, nullptr);
  const std::uint8_t volume[] = {0xb0, 0x07, 0x64};
  const std::uint8_t clock[] = {0xf8};
  struct Case {
    std::function<void()> play;
    std::string logged;
  };
  const Case cases[] = {
      {[&] { events->NoteOn(1, 60, 100, false); }, "NoteOn 1 60 100"},
      {[&] { events->NoteOff(1, 60, 0, false); }, "NoteOff 1 60 0"},
      {[&] { events->NoteOn(16, 127, 1, true); }, "NoteOn 16 127 1 internal"},
      {[&] { events->RawMidiMessage(volume, sizeof volume, false); }, "RawMidiMessage b0 07 64"},
      {[&] { events->RawMidiMessage(clock, sizeof clock, true); }, "RawMidiMessage f8 internal"},
  };
  // Sent without waiting: one at a time, so their order is the log's.
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    c.play();
    expected.push_back(c.logged);
    ASSERT_TRUE(Eventually([&] { return instrument.EventLog().size() == expected.size(); }));
  }
  EXPECT_EQ(instrument.EventLog(), expected);
  // Null bytes with a length are nothing to send.
  events->RawMidiMessage(nullptr, 3, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(instrument.CountRequests("EventService.RawMidiMessage"), 2);
}

// An instrument that serves its requests one at a time, in the order they
// arrived: its event log is the order on the wire.
class EventsInArrivalOrder : public ProxyFixture {
 protected:
  EventsInArrivalOrder() : ProxyFixture(OneServingThread()) {}
  static Emulator::Instrument::Options OneServingThread() {
    Emulator::Instrument::Options options;
    options.serving_threads = 1;
    return options;
  }
};

// Notes go out without waiting, while another part of the program waits
// for its own requests on the same connection: a note-off that overtook its
// note-on would leave the note hanging.
TEST_F(EventsInArrivalOrder, NotesPlayedBesideWaitedCallsArrivePaired) {
  constexpr int kPairs = 1500;
  EventManagerBase* events = client.GetEventManager();
  ASSERT_NE(events, nullptr);
  const std::shared_ptr<ClientSession> session = client.GetSession();
  ASSERT_NE(session, nullptr);
  std::atomic<bool> playing{true};
  BoundedThread waiting([&] {
    rdz::RawMidiMessageRequest clock;
    clock.set_midi_message(std::string(1, '\xf8'));
    while (playing) {
      rdz::RawMidiMessageResponse response;
      try {
        session->event_service->RawMidiMessage(clock, &response, 5000);
      } catch (const zmqrpc::rpc_error& e) {
        ADD_FAILURE() << e.what();
        return;
      }
    }
  });
  std::vector<std::string> notes;
  const auto notes_arrived = [&] {
    notes.clear();
    for (const std::string& event : instrument.EventLog()) {
      if (event.rfind("Note", 0) == 0) notes.push_back(event);
    }
    return notes.size();
  };
  std::vector<std::string> played;
  for (int i = 0; i < kPairs; ++i) {
    const std::string note = "1 " + std::to_string(36 + i % 48);
    events->NoteOn(1, 36 + i % 48, 100, false);
    events->NoteOff(1, 36 + i % 48, 0, false);
    played.push_back("NoteOn " + note + " 100");
    played.push_back("NoteOff " + note + " 0");
    // In bursts, and never far ahead of the instrument: one that cannot
    // keep up answers what it cannot queue as busy, and drops the note.
    if (i % 25 == 24) {
      ASSERT_TRUE(Eventually([&] { return notes_arrived() + 300 >= played.size(); }, 20000));
    }
  }
  playing = false;
  waiting.JoinWithin("the clock messages waited for did not end");

  ASSERT_TRUE(Eventually([&] { return notes_arrived() == played.size(); }, 20000))
      << notes.size() << " of " << played.size() << " notes arrived";
  int out_of_place = 0;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (notes[i] != played[i]) ++out_of_place;
  }
  EXPECT_EQ(out_of_place, 0) << "of " << played.size();
}

// A transport whose every send fails with the exception it was made for,
// before anything was handed over.
class ThrowingChannel : public zmqrpc::rpc_channel {
 public:
  explicit ThrowingChannel(std::function<void()> fail) : fail_(std::move(fail)) {}
  void call_method(const std::string&, const google::protobuf::MethodDescriptor*,
                   const google::protobuf::Message&, google::protobuf::Message*, zmqrpc::rpc*,
                   zmqrpc::closure*) override {
    ++sends;
    fail_();
  }
  void call_method_raw(const std::string&, const std::string&, const std::string&, std::string*,
                       zmqrpc::rpc*, zmqrpc::closure*) override {
    ++sends;
    fail_();
  }
  int sends = 0;

 private:
  std::function<void()> fail_;
};

template <class Stub>
std::unique_ptr<Stub> StubOver(ThrowingChannel& channel) {
  return std::make_unique<Stub>(&channel, false);
}

// Every call that does not wait swallows whatever the transport throws and
// frees what it made for the call (the sanitizer's leak check sees the rest).
TEST_F(Events, SendsThatThrowLeakNothingAndLetNothingOut) {
  RemoteProxy* slot = Proxy("|Velorin|Set List Slot");
  RemoteProxy* items = Proxy("|Velorin|Set List|Items");
  ASSERT_NE(slot, nullptr);
  ASSERT_NE(items, nullptr);
  UndoManagerBase* undo = slot->GetUndoManager();
  ASSERT_NE(undo, nullptr);
  EventManagerBase* events = client.GetEventManager();

  struct Failure {
    const char* name;
    std::function<void()> fail;
  };
  const Failure failures[] = {
      {"transport error", [] { throw zmq::error_t(ETERM); }},
      {"standard exception", [] { throw std::runtime_error("send failed"); }},
      {"out of memory", [] { throw std::bad_alloc(); }},
      {"anything else", [] { throw 42; }},
  };
  const std::uint8_t bytes[] = {0x90, 0x40, 0x7f};
  std::int32_t value = 5;
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.name);
    ThrowingChannel channel(failure.fail);
    auto objects = StubOver<rdz::ObjectService_Stub>(channel);
    auto undos = StubOver<rdz::UndoService_Stub>(channel);
    auto notes = StubOver<rdz::EventService_Stub>(channel);
    // No other thread uses these stubs while the test swaps them.
    ClientSession& session = *client.GetSession();
    session.object_service.swap(objects);
    session.undo_service.swap(undos);
    session.event_service.swap(notes);
    EXPECT_NO_THROW({
      // A value not sent before, or the comparison drops it.
      slot->SetValue(Int(++value), 0);
      slot->SetValueForced(Int(value), 0);
      slot->SetValueByRelativeSteps(1, true, 0);
      slot->SuggestValue(Int(6));
      items->RearrangeChildObject({1, 0}, 0);
      undo->SetDirty();
      events->NoteOn(1, 64, 127, false);
      events->NoteOff(1, 64, 0, false);
      events->RawMidiMessage(bytes, sizeof bytes, false);
    });
    session.object_service.swap(objects);
    session.undo_service.swap(undos);
    session.event_service.swap(notes);
    EXPECT_EQ(channel.sends, 9);
    EXPECT_TRUE(undo->IsDirty());
  }
}

}  // namespace
}  // namespace Rivaze::testing
