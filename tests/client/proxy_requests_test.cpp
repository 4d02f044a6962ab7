/*
 * Exercises the requests a RemoteProxy and its parameter descriptor send to the emulated
 * instrument, and which answers they keep or fetch again. Each test takes proxies from the
 * fixture's Proxy, drives them, and checks both the proxy's answer and the instrument's request
 * log. A count is only meaningful after ClearLog, so every test clears the log right before the
 * calls it counts. Changes that come back as notifications arrive asynchronously, so they are
 * awaited with Eventually rather than checked at once.
 */
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "DescriptorTable.h"
#include "ProxyTestSupport.h"
#include "model/ParameterControlTaper.h"
#include "storage/CodedStreams.h"

namespace Rivaze::testing {
namespace {

namespace rdz = RiraDarazireZirarir;

// Builds a four-byte length prefix with the low byte first, so 0x01020304 becomes the bytes 04 03
// 02 01.
std::string LittleEndian32(std::uint32_t n) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(n >> (8 * i));
  return bytes;
}

// Counts info-change callbacks. The counter is atomic because Eventually polls it from the test
// thread while the proxy reports changes.
struct InfoEvents : Object::Listener {
  void OnInfoChanged(Object*) override { ++changed; }
  std::atomic<int> changed{0};
};

// Counts descriptor-change callbacks, atomic for the same polling reason as InfoEvents.
struct DescriptorEvents : ParameterDescriptor::Listener {
  void OnDescriptorChanged(ParameterDescriptor*) override { ++changed; }
  std::atomic<int> changed{0};
};

using ProxyRequests = ProxyFixture;

// Feeds the proxy records that are whole, overlong or truncated, and checks that only a whole
// record is read and forwarded to the instrument.
TEST_F(ProxyRequests, StreamRecordsTravelWholeOrNotAtAll) {
  RemoteProxy* setList = Proxy("|Velorin|Set List");
  ASSERT_NE(setList, nullptr);
  std::string stream;
  {
    CodedStreamOutput output;
    ASSERT_TRUE(output.OpenString(&stream));
    setList->WriteToStream(output);
    ASSERT_TRUE(output.Close());
  }
  // The written stream must hold more than its four-byte prefix, or the cases built from it below
  // would be empty.
  ASSERT_GT(stream.size(), 4u);
  // The body without its prefix, so that the cases can put lengths of their own in front of it.
  const std::string record = stream.substr(4);

  struct Case {
    const char* name;
    std::string bytes;
    bool read;
  };
  // Only the unchanged stream is whole. For example, if the body is 30 bytes, the second case
  // claims 31 and so runs one byte past the end.
  const Case cases[] = {
      {"a whole record", stream, true},
      {"a length one beyond the bytes that remain",
       LittleEndian32(static_cast<std::uint32_t>(record.size() + 1)) + record, false},
      {"a length no stream can hold", LittleEndian32(0xffffffffu) + record, false},
      {"a length cut short", stream.substr(0, 2), false},
      {"nothing", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case so that the ReadFromBuffer count below belongs to this case alone.
    instrument.ClearLog();
    CodedStreamInput input;
    // The "nothing" case opens a zero-length buffer; the open must still succeed so that
    // ReadFromStream itself is what refuses.
    ASSERT_TRUE(input.OpenBuffer(c.bytes.data(), static_cast<int>(c.bytes.size())));
    EXPECT_EQ(setList->ReadFromStream(input), c.read);
    // A record that is not whole never reaches the instrument.
    EXPECT_EQ(instrument.CountRequests("ObjectService.ReadFromBuffer"), c.read ? 1 : 0);
  }

  // A failed write leaves the stream as it was.
  instrument.SetMethodFailing("ObjectService.WriteToBuffer", true);
  std::string failed;
  // A new output over an empty string, so anything the failing write emitted would show in failed.
  CodedStreamOutput output;
  ASSERT_TRUE(output.OpenString(&failed));
  setList->WriteToStream(output);
  ASSERT_TRUE(output.Close());
  EXPECT_TRUE(failed.empty());
}

// Object info written through the proxy, or brought by a database copy, comes back into the
// proxy's copy and is announced to its listeners.
TEST_F(ProxyRequests, ObjectInfoFollowsTheInstrument) {
  RemoteProxy* loaded = Proxy("|Current Performance|Object");
  ASSERT_NE(loaded, nullptr);
  InfoEvents events;
  loaded->AddListener(&events);
  rdz::ObjectInfo info = loaded->GetObjectInfoCopy();
  ASSERT_FALSE(info.name().empty());

  info.set_name("Glass Bells");
  loaded->SetObjectInfo(info);
  // The new name reaches the proxy only through a notification, so the test waits for exactly one
  // info change before reading it.
  ASSERT_TRUE(Eventually([&] { return events.changed == 1; }));
  EXPECT_EQ(loaded->GetObjectInfoCopy().name(), "Glass Bells");

  // Loading another program brings its record with the answer.
  ASSERT_TRUE(loaded->CopyFromDatabase(instrument.RowIdOfSlot(7), 2));
  // Remembered so the later failed copy can be shown to leave this name in place.
  const std::string seventh = loaded->GetObjectInfoCopy().name();
  EXPECT_NE(seventh, "Glass Bells");
  EXPECT_FALSE(loaded->GetDatabaseUuid().isNull());

  // An object without a record refuses and nothing changes.
  RemoteProxy* settings = Proxy("|Velorin");
  ASSERT_NE(settings, nullptr);
  // Sent to an object without a record, so it must not touch the loaded object's info or its
  // listeners.
  settings->SetObjectInfo(info);
  instrument.SetMethodFailing("ObjectService.CopyFromDatabase", true);
  EXPECT_FALSE(loaded->CopyFromDatabase(instrument.RowIdOfSlot(8), 2));
  // Waiting for a second change means the notification from the slot-7 copy has been counted
  // before the name is compared.
  ASSERT_TRUE(Eventually([&] { return events.changed >= 2; }));
  EXPECT_EQ(loaded->GetObjectInfoCopy().name(), seventh);
  loaded->RemoveListener(&events);
}

// Each creation and database copy is sent with the change type the instrument logs, which depends
// on the kind passed in.
TEST_F(ProxyRequests, CreationAndCopyTellTheInstrumentWhoseChangeItIs) {
  RemoteProxy* tracks = Proxy("|Current Performance|Object|Tracks");
  RemoteProxy* loaded = Proxy("|Current Performance|Object");
  ASSERT_TRUE(tracks && loaded);
  constexpr int user = rdz::OBJECT_CHANGED_BY_USER_ACTION;
  constexpr int internal = rdz::OBJECT_CHANGED_INTERNALLY;
  struct Case {
    int kind;
    int created;  // what a creation of children says
    int copied;   // what a copy from the database says
  };
  // Only the application's restoring makes children internally; a copy is
  // the user's only when the user made it.
  const Case cases[] = {
      {0, user, user}, {1, user, internal}, {2, internal, internal}, {5, user, internal}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // The change type is read right after each call, so the table's two columns are checked one
    // request at a time.
    ASSERT_EQ(tracks->CreateChildObject(-1, 1, c.kind), 1);
    EXPECT_EQ(instrument.LastChangeType(), c.created);
    ASSERT_TRUE(loaded->CopyFromDatabase(instrument.RowIdOfSlot(c.kind), c.kind));
    EXPECT_EQ(instrument.LastChangeType(), c.copied);
  }
}

// A descriptor-changed notification makes the descriptor ask for its digest again and drops the
// cached value texts, whether or not that fetch succeeds.
TEST_F(ProxyRequests, ChangedDescriptorIsFetchedAgainAndTextsAskedAnew) {
  RemoteProxy* slot = Proxy("|Velorin|Set List Slot");
  ASSERT_NE(slot, nullptr);
  boost::shared_ptr<RemoteParameterDescriptor> descriptor = slot->GetRemoteDescriptor();
  ASSERT_NE(descriptor, nullptr);
  DescriptorEvents events;
  descriptor->AddListener(&events);
  const ParameterValue value = slot->GetValue();
  const std::string text = slot->GetValueText(value);

  // The listeners hear of the change whether or not the digest comes again:
  // what they took from the descriptor is in doubt either way.
  for (const bool refetched : {true, false}) {
    SCOPED_TRACE(refetched ? "fetched again" : "not fetched again");
    // With the digest fetch failing, the refetch attempt happens but brings nothing new.
    instrument.SetMethodFailing("ParameterDescriptorService.GetDigest", !refetched);
    instrument.ClearLog();
    // Baseline for this round, since the counter carries over from the previous iteration.
    const int heard = events.changed;
    EXPECT_EQ(slot->GetValueText(value), text);
    // The text was cached by the call before the loop, so no conversion request goes out.
    EXPECT_EQ(instrument.CountRequests("ParameterDescriptorService.ConvertValueToText"), 0);

    rdz::ServerPublishMessage changed;
    changed.set_object_id(descriptor->GetDescriptorId());
    changed.mutable_parameter_descriptor_changed();
    instrument.Publish(changed);
    ASSERT_TRUE(Eventually([&] { return events.changed == heard + 1; }));
    EXPECT_EQ(instrument.CountRequests("ParameterDescriptorService.GetDigest"), 1);
    // In the failing round this shows the descriptor keeps its loaded state instead of falling
    // back to unloaded.
    EXPECT_TRUE(descriptor->IsLoaded()) << "a failed fetch keeps what the descriptor knew";

    // The cached text is stale: asked for once, then cached again.
    EXPECT_EQ(slot->GetValueText(value), text);
    EXPECT_EQ(slot->GetValueText(value), text);
    // Two reads cost a single request: the first refills the cache and the second is served from
    // it.
    EXPECT_EQ(instrument.CountRequests("ParameterDescriptorService.ConvertValueToText"), 1);
  }
  instrument.SetMethodFailing("ParameterDescriptorService.GetDigest", false);
  descriptor->RemoveListener(&events);
}

// A descriptor's control taper maps control positions to values and back, and a descriptor without
// one maps them linearly.
TEST_F(ProxyRequests, TaperFromTheDescriptorShapesTheControlsTravel) {
  RemoteProxy* cutoff = Proxy("|Current Performance|Object|Tracks|0|Filter Matrix|Cutoff");
  RemoteProxy* volume = Proxy("|System Preferences|Metronome Volume");
  ASSERT_TRUE(cutoff && volume);
  const ParameterDescriptor* tapered = cutoff->GetParameterDescriptorOrDummy();
  ASSERT_NE(tapered->GetControlTaper(), nullptr);
  EXPECT_EQ(volume->GetParameterDescriptorOrDummy()->GetControlTaper(), nullptr);
  // Half the travel covers the values up to the taper's middle, not half
  // the range; a control without a taper moves straight.
  const struct {
    float position;
    std::int32_t value;
  } points[] = {{0.0f, 0},
                {0.25f, Emulator::kCutoffTaperMiddle / 2},
                {0.5f, Emulator::kCutoffTaperMiddle},
                {1.0f, 127}};
  for (const auto& point : points) {
    SCOPED_TRACE(point.position);
    EXPECT_EQ(tapered->ControlPositionToValue(point.position, false, 1.0f), Int(point.value));
    // The inverse mapping must return each point's position, which checks both directions at the
    // same points.
    EXPECT_FLOAT_EQ(tapered->ValueToControlPosition(Int(point.value)), point.position);
  }
  // Without a taper, half the travel lands on 5.
  EXPECT_EQ(volume->GetParameterDescriptorOrDummy()->ControlPositionToValue(0.5f, false, 1.0f),
            Int(5));
  // The taper comes through a new digest too, and the one handed out before
  // stays usable while the descriptor takes the new one.
  const auto before = tapered->GetControlTaper();
  rdz::ServerPublishMessage changed;
  changed.set_object_id(cutoff->GetRemoteDescriptor()->GetDescriptorId());
  changed.mutable_parameter_descriptor_changed();
  DescriptorEvents events;
  cutoff->GetRemoteDescriptor()->AddListener(&events);
  instrument.Publish(changed);
  ASSERT_TRUE(Eventually([&] { return events.changed == 1; }));
  // The refetched digest brought a fresh taper object, so the pointer differs.
  EXPECT_NE(tapered->GetControlTaper(), before);
  EXPECT_EQ(before->ControlPositionToValue(0.5f, 1.0f, nullptr), Int(Emulator::kCutoffTaperMiddle));
  cutoff->GetRemoteDescriptor()->RemoveListener(&events);
}

// Writing defaults makes them exist, recalling them restores the instrument's values, and a
// refused or unreachable write reports failure.
TEST_F(ProxyRequests, DefaultsAreKeptAskedAfterAndBroughtBack) {
  RemoteProxy* preferences = Proxy("|System Preferences");
  RemoteProxy* click = Proxy("|System Preferences|High Click");
  ASSERT_TRUE(preferences && click);
  EXPECT_FALSE(preferences->HasDefaultSettings());
  EXPECT_FALSE(preferences->RecallDefaultSettings()) << "nothing to bring back";
  ASSERT_TRUE(preferences->WriteAsDefaults());
  EXPECT_EQ(instrument.CountRequests("ObjectService.WriteAsDefaults"), 1);
  EXPECT_TRUE(preferences->HasDefaultSettings());

  const std::int32_t saved = instrument.ObjectValue("|System Preferences|High Click")->int_value();
  // Flips a 0/1 setting, so recalling the defaults must visibly bring the saved value back.
  ASSERT_TRUE(instrument.SetObjectValue("|System Preferences|High Click", IntMessage(1 - saved)));
  ASSERT_TRUE(preferences->RecallDefaultSettings());
  EXPECT_EQ(instrument.ObjectValue("|System Preferences|High Click")->int_value(), saved);
  // The mirror follows the instrument's value only by notification, hence the wait.
  EXPECT_TRUE(Eventually([&] { return click->GetValue() == Int(saved); }));

  instrument.SetMethodFailing("ObjectService.WriteAsDefaults", true);
  EXPECT_FALSE(preferences->WriteAsDefaults()) << "a refusal is no success";
  instrument.SetMethodFailing("ObjectService.WriteAsDefaults", false);
  instrument.Stop();
  // After Stop, no answer comes back, and that must also count as failure.
  EXPECT_FALSE(preferences->WriteAsDefaults()) << "nor is an instrument that is gone";
}

// When a reassignment notification arrives, the proxy drops its own descriptor and uses the named
// one, sharing the instance with the other object.
TEST_F(ProxyRequests, ReassignedDescriptorDescribesTheValueFromThenOn) {
  RemoteProxy* volume = Proxy("|System Preferences|Metronome Volume");
  RemoteProxy* curve = Proxy("|System Preferences|Aftertouch Curve");
  ASSERT_NE(volume, nullptr);
  ASSERT_NE(curve, nullptr);
  boost::shared_ptr<RemoteParameterDescriptor> before = volume->GetRemoteDescriptor();
  boost::shared_ptr<RemoteParameterDescriptor> list = curve->GetRemoteDescriptor();
  ASSERT_NE(before, list);
  const std::string numeric = volume->GetValueText(Int(2));

  rdz::ServerPublishMessage reassigned;
  reassigned.mutable_object_value_descriptor_reassigned()->set_value_descriptor_id(
      list->GetDescriptorId());
  ASSERT_TRUE(instrument.PublishAbout("|System Preferences|Metronome Volume", reassigned));
  // Pointer equality shows that the proxy uses the very instance Aftertouch Curve holds, not a
  // copy.
  ASSERT_TRUE(Eventually([&] { return volume->GetRemoteDescriptor() == list; }));
  // The shared descriptor now speaks for the value, from its own list.
  EXPECT_EQ(volume->GetValueText(Int(2)), "3 (Normal)");
  // The numeric text taken earlier differs, so the list text can only come from the new
  // descriptor.
  EXPECT_NE(numeric, "3 (Normal)");
}

// The program selector stores a program by its slot's UUID and holds it as the
// instrument's row id; what the instrument cannot convert comes back null.
TEST_F(ProxyRequests, StorageConversionsGoBothWaysAndARefusalGivesNull) {
  RemoteProxy* select = Proxy("|Current Performance|Select");
  ASSERT_NE(select, nullptr);
  const ParameterDescriptor* descriptor = select->GetParameterDescriptorOrDummy();
  const ParameterValue row = ParameterValue::FromInt64(instrument.RowIdOfSlot(12));
  // A row id converts to a non-null storage form that converts back to the same value.
  const ParameterValue stored = descriptor->ConvertValueToStorage(row);
  ASSERT_FALSE(stored.IsNull());
  // Compared as text so the round trip is judged on content, whatever value kind comes back.
  EXPECT_EQ(descriptor->ConvertValueFromStorage(stored).ToText(), row.ToText());

  // A plain int is not a stored form this descriptor accepts, and the instrument's refusal is
  // reported as null.
  EXPECT_TRUE(descriptor->ConvertValueFromStorage(Int(5)).IsNull());
  EXPECT_TRUE(descriptor->ConvertValueToStorage(ParameterValue::FromString("x")).IsNull());
}

// For a descriptor whose digest lists the valid values and value groups, those questions are
// answered without a single request.
TEST_F(ProxyRequests, ValueGroupsAndValidValuesFromTheDigestAreAnsweredLocally) {
  RemoteProxy* curve = Proxy("|System Preferences|Aftertouch Curve");
  ASSERT_NE(curve, nullptr);
  const ParameterDescriptor* descriptor = curve->GetParameterDescriptorOrDummy();
  instrument.ClearLog();

  struct Case {
    ParameterValue value;
    std::int32_t group;
    bool valid;
  };
  // Values 0 to 7 are valid. Values 0 and 4 are in group 0, 5 in group 1 and 7 in group 2, while 8
  // and -1 fall outside and report group 0.
  const Case cases[] = {
      {Int(0), 0, true},
      {Int(4), 0, true},
      {Int(5), 1, true},
      {Int(7), 2, true},
      {Int(8), 0, false},
      {Int(-1), 0, false},
      // Any kind but int32 counts as index 0.
      {ParameterValue::FromFloat(5.0f), 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.ToText());
    EXPECT_EQ(descriptor->GetValueGroup(c.value), c.group);
    EXPECT_EQ(descriptor->IsValidValue(c.value), c.valid);
  }
  ASSERT_EQ(descriptor->GetNumValueGroups(), 3);
  EXPECT_EQ(descriptor->GetValueGroupName(1), "Steps");
  // Index 3 is past the three groups, so the name is empty.
  EXPECT_EQ(descriptor->GetValueGroupName(3), "");
  EXPECT_TRUE(instrument.RequestLog().empty());
}

// For the program selector, the digest does not hold validity or value lists, so each question is
// forwarded to the instrument, and a refusal is not cached.
TEST_F(ProxyRequests, WhatTheDigestLacksIsAskedFor) {
  RemoteProxy* select = Proxy("|Current Performance|Select");
  RemoteProxy* slot = Proxy("|Velorin|Set List Slot");
  ASSERT_NE(select, nullptr);
  ASSERT_NE(slot, nullptr);
  const ParameterDescriptor* programs = select->GetParameterDescriptorOrDummy();
  instrument.ClearLog();

  EXPECT_TRUE(programs->IsValidValue(ParameterValue::FromInt64(instrument.RowIdOfSlot(3))));
  EXPECT_FALSE(programs->IsValidValue(ParameterValue::FromInt64(-5)));
  // Both checks are forwarded, so none is answered from the digest.
  EXPECT_EQ(instrument.CountRequests("ParameterDescriptorService.IsValidValue"), 2);

  // A list the instrument will not give is asked for again next time.
  std::vector<ParameterValue> values{Int(1)};
  EXPECT_FALSE(programs->GetValidValues(values));
  EXPECT_FALSE(programs->GetValidValues(values));
  // The failed calls leave the caller's vector as it was.
  EXPECT_EQ(values.size(), 1u);
  // Two refused calls send two requests, so no failure is cached.
  EXPECT_EQ(instrument.CountRequests("ParameterDescriptorService.GetValidValues"), 2);

  // The set-list slot's value group is likewise not in the digest and costs one request.
  EXPECT_EQ(slot->GetParameterDescriptorOrDummy()->GetValueGroup(Int(3)), 0);
  EXPECT_EQ(instrument.CountRequests("ParameterDescriptorService.GetValueGroup"), 1);

  // A plain object is its own alias.
  EXPECT_EQ(slot->ResolveAlias().get(), slot);
}

}  // namespace
}  // namespace Rivaze::testing
