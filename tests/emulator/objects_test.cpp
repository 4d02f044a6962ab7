// The emulated instrument's objects and descriptors as the main window uses
// them: look-up by path, digests, values with their notifications, the
// program selector's stored form, favorites and global settings images.

#include <gtest/gtest.h>

#include <tuple>

#include "DescriptorTable.h"
#include "EmulatorPeer.h"
#include "Engine/SystemPreferences.pb.h"
#include "Products/Velorin/MainLib/VelorinStorage.pb.h"
#include "products/SlotUuid.h"

namespace emulator_test {
namespace {

namespace velorin = Rivaze::Velorin;

// Builds a path that names an object by its text form, where "|" separates levels and "|" alone is
// the root; Path("") is accepted too and resolves to the root.
rdz::ObjectPath Path(const std::string& text) {
  rdz::ObjectPath path;
  path.set_path(text);
  return path;
}

// Builds a path that names an object by its numeric object id, as returned in a digest's
// object_id; the tests expect it to reach the same object as the text path.
rdz::ObjectPath Id(std::int64_t id) {
  rdz::ObjectPath path;
  path.set_id(id);
  return path;
}

// Each test gets its own started instrument and a peer connected to that instrument's request
// port, so values set in one test never leak into another.
class ObjectsTest : public ::testing::Test {
 protected:
  // The options come from FastPinging() with only the firmware version replaced; "2.4.0" selects
  // the older preferences layout tested at the end. The peer is built after Start(), from the port
  // of the running instrument.
  explicit ObjectsTest(const std::string& firmware = "3.1.2") {
    auto options = FastPinging();
    options.firmware_version = firmware;
    instrument = std::make_unique<Emulator::Instrument>(options);
    instrument->Start();
    peer = std::make_unique<Peer>(instrument->RequestPort());
  }

  // The response is returned unchecked, so callers read result() themselves, for instance to see
  // RESULT_NO_OBJECT for hidden or unknown objects.
  rdz::GetDigestResponse Digest(const rdz::ObjectPath& path) {
    rdz::GetDigestRequest request;
    *request.mutable_object_path() = path;
    rdz::GetDigestResponse response;
    peer->objects.GetDigest(request, &response, kDeadlineMs);
    return response;
  }

  // Only the result code comes back; tests check the stored value through instrument->ObjectValue
  // or the published notification.
  rdz::QueryResult SetValue(const std::string& path, const rdz::Value& value) {
    rdz::SetValueRequest request;
    *request.mutable_object_path() = Path(path);
    *request.mutable_value() = value;
    rdz::SetValueResponse response;
    peer->objects.SetValue(request, &response, kDeadlineMs);
    return response.result();
  }

  // The returned buffer is the object's serialized image, which the tests parse as SoundList,
  // SystemPreferences or VelorinStorage depending on the path.
  rdz::WriteToBufferResponse Write(const std::string& path) {
    rdz::WriteToBufferRequest request;
    *request.mutable_object_path() = Path(path);
    rdz::WriteToBufferResponse response;
    peer->objects.WriteToBuffer(request, &response, kDeadlineMs);
    return response;
  }

  // Loads a buffer into the object at path; only the result comes back, and the tests check
  // afterwards that a refused buffer changed nothing.
  rdz::QueryResult Read(const std::string& path, const std::string& buffer) {
    rdz::ReadFromBufferRequest request;
    *request.mutable_object_path() = Path(path);
    request.set_buffer(buffer);
    rdz::ReadFromBufferResponse response;
    peer->objects.ReadFromBuffer(request, &response, kDeadlineMs);
    return response.result();
  }

  // One helper for both conversion directions: to_storage true turns a display value into its
  // stored form, false turns a stored value back. When result is null the outcome is dropped, so a
  // failing conversion can only be seen by passing a QueryResult.
  rdz::Value Convert(bool to_storage, std::int64_t descriptor, const rdz::Value& value,
                     rdz::QueryResult* result = nullptr) {
    rdz::Value converted;
    rdz::QueryResult answer;
    if (to_storage) {
      rdz::ConvertValueToStorageRequest request;
      request.set_value_descriptor_id(descriptor);
      *request.mutable_value() = value;
      rdz::ConvertValueToStorageResponse response;
      peer->descriptors.ConvertValueToStorage(request, &response, kDeadlineMs);
      converted = response.value();
      answer = response.result();
    } else {
      rdz::ConvertValueFromStorageRequest request;
      request.set_value_descriptor_id(descriptor);
      *request.mutable_value() = value;
      rdz::ConvertValueFromStorageResponse response;
      peer->descriptors.ConvertValueFromStorage(request, &response, kDeadlineMs);
      converted = response.value();
      answer = response.result();
    }
    if (result) *result = answer;
    return converted;
  }

  // Declared before peer, so the peer is destroyed first and never outlives the instrument it
  // talks to.
  std::unique_ptr<Emulator::Instrument> instrument;
  std::unique_ptr<Peer> peer;
};

// Only the method named to SetMethodFailing fails while the switch is on. Hiding an object hides
// its children as well, whether they are reached by path or by id.
TEST_F(ObjectsTest, FailingMethodsAndHiddenObjectsAsAnInstrumentMightRefuse) {
  instrument->SetMethodFailing("ObjectService.ReadFromBuffer", true);
  // Write runs first as the argument, and it still succeeds because only ReadFromBuffer is
  // switched to fail.
  EXPECT_EQ(Read("|Velorin", Write("|Velorin").buffer()), rdz::RESULT_GENERIC_FAILURE);
  rdz::GetValueRequest ask;
  *ask.mutable_object_path() = Path("|Velorin|Set List Slot");
  rdz::GetValueResponse value;
  peer->objects.GetValue(ask, &value, kDeadlineMs);
  EXPECT_EQ(value.result(), rdz::RESULT_OK);  // only the named method fails
  instrument->SetMethodFailing("ObjectService.ReadFromBuffer", false);
  EXPECT_EQ(Read("|Velorin", Write("|Velorin").buffer()), rdz::RESULT_OK);

  // The id is taken before hiding, because a digest of the hidden path would then answer
  // RESULT_NO_OBJECT.
  const std::int64_t select = Digest(Path("|Current Performance|Select")).object_id();
  ASSERT_TRUE(instrument->SetObjectHidden("|Current Performance", true));
  for (const auto& path :
       {Path("|Current Performance"), Path("|Current Performance|Select"), Id(select)}) {
    EXPECT_EQ(Digest(path).result(), rdz::RESULT_NO_OBJECT) << path.DebugString();
  }
  EXPECT_EQ(Digest(Path("|Velorin")).result(), rdz::RESULT_OK);
  // Hiding an unknown path is reported as false rather than ignored.
  EXPECT_FALSE(instrument->SetObjectHidden("|Nowhere", true));
  ASSERT_TRUE(instrument->SetObjectHidden("|Current Performance", false));
  // The id taken before hiding resolves again, so hiding and showing an object leave its id
  // unchanged.
  EXPECT_EQ(Digest(Id(select)).result(), rdz::RESULT_OK);
}

// Runs the same fixture against firmware "2.4.0", whose preferences image uses the older field
// layout.
class OldFirmwareObjectsTest : public ObjectsTest {
 protected:
  OldFirmwareObjectsTest() : ObjectsTest("2.4.0") {}
};

TEST_F(ObjectsTest, PathsAndIdsNameTheSameObjects) {
  for (const std::string path :
       {"|", "|Current Performance|Select", "|Current Performance|Object", "|Velorin",
        "|Velorin|Set List", "|Velorin|Set List|Items|63", "|Velorin|Set List Slot",
        "|System Preferences", "|System Preferences|USB Gadget Mode",
        "|System Preferences|Aftertouch Curve", "|Current Performance|Focus",
        "|Current Performance|Object|Tracks|1|Filter Matrix|Cutoff"}) {
    // For each path, the digest by path, the digest by id and GetID must all agree, and the parent
    // link must rebuild the path.
    const auto by_path = Digest(Path(path));
    ASSERT_EQ(by_path.result(), rdz::RESULT_OK) << path;
    EXPECT_EQ(by_path.full_path(), path);
    // Comparing serialized responses checks that the id look-up gives a byte-identical digest, not
    // just the same id.
    EXPECT_EQ(Digest(Id(by_path.object_id())).SerializeAsString(), by_path.SerializeAsString());
    rdz::GetIDRequest request;
    request.set_object_path(path);
    rdz::GetIDResponse id;
    peer->objects.GetID(request, &id, kDeadlineMs);
    EXPECT_EQ(id.object_id(), by_path.object_id()) << path;
    // The root has no parent. For other paths the parent's path, a separator and the name rebuild
    // the path, and the separator is dropped after the root: "|" + "Velorin" gives "|Velorin",
    // while "|Velorin" + "|" + "Set List" gives "|Velorin|Set List".
    if (path != "|") {
      ASSERT_GT(by_path.parent_id_size(), 0) << path;
      const auto parent = Digest(Id(by_path.parent_id(0)));
      EXPECT_EQ(parent.full_path() + (parent.full_path() == "|" ? "" : "|") + by_path.name(), path);
    }
  }
  EXPECT_EQ(Digest(Path("")).object_id(), Digest(Path("|")).object_id());
  // Each of these is refused: the path without a leading separator, the path with a trailing one,
  // and item 64, since the set list items run from 0 to 63.
  for (const std::string unknown : {"|Nothing", "Velorin", "|Velorin|", "|Velorin|Set List|64"}) {
    EXPECT_EQ(Digest(Path(unknown)).result(), rdz::RESULT_NO_OBJECT) << unknown;
  }
  // An id expected to name no object is refused, just as unknown paths are.
  EXPECT_EQ(Digest(Id(987654)).result(), rdz::RESULT_NO_OBJECT);
}

// The deep digest of the root lists every object. Each one that carries a value must have a
// descriptor that loads, that accepts the current value and that gives the value a non-empty text
// form.
TEST_F(ObjectsTest, EveryValueHasALoadableDescriptorThatAcceptsIt) {
  rdz::GetDeepDigestRequest request;
  *request.mutable_object_path() = Path("|");
  rdz::GetDeepDigestResponse tree;
  peer->objects.GetDeepDigest(request, &tree, kDeadlineMs);
  ASSERT_EQ(tree.result(), rdz::RESULT_OK);
  int values = 0;
  for (const auto& digest : tree.digest()) {
    if (!digest.has_value()) continue;
    ++values;
    rdz::GetParameterDescriptorDigestRequest ask;
    ask.set_value_descriptor_id(digest.value_descriptor_id());
    rdz::GetParameterDescriptorDigestResponse descriptor;
    peer->descriptors.GetDigest(ask, &descriptor, kDeadlineMs);
    EXPECT_EQ(descriptor.result(), rdz::RESULT_OK) << digest.full_path();
    rdz::IsValidValueRequest check;
    check.set_value_descriptor_id(digest.value_descriptor_id());
    *check.mutable_value() = digest.value();
    rdz::IsValidValueResponse valid;
    peer->descriptors.IsValidValue(check, &valid, kDeadlineMs);
    EXPECT_TRUE(valid.is_valid()) << digest.full_path();
    EXPECT_FALSE(digest.value_as_text().empty()) << digest.full_path();
  }
  // Select, the favorites, the slot, the preferences, the focus and two
  // settings on each of the two tracks.
  EXPECT_EQ(values, 1 + 64 + 1 + 7 + 1 + 2 * 2);
}

// A set value is published as a value-changed notification and stored. Refused values publish
// nothing, and a change made on the instrument itself is published the same way.
TEST_F(ObjectsTest, ValueChangesArePublishedAndBadValuesRefused) {
  // Asserted first, so that the notifications awaited below are read from a peer that has already
  // heard a ping.
  ASSERT_TRUE(peer->AwaitPing());
  const std::int64_t slot_object = Digest(Path("|Velorin|Set List Slot")).object_id();
  // -1 is accepted for the slot, and the notification carries it back unchanged.
  EXPECT_EQ(SetValue("|Velorin|Set List Slot", Emulator::IntValue(-1)), rdz::RESULT_OK);
  auto changed = peer->NextNotification();
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->object_id(), slot_object);
  EXPECT_EQ(changed->object_value_changed().value().int_value(), -1);
  EXPECT_EQ(instrument->ObjectValue("|Velorin", "Set List Slot")->int_value(), -1);

  // 64 lies past the accepted range, 3 is refused because it comes as an int64 where an int is
  // stored, and an empty Value has no type at all.
  for (const auto& bad : {Emulator::IntValue(64), Emulator::Int64Value(3), rdz::Value()}) {
    EXPECT_EQ(SetValue("|Velorin|Set List Slot", bad), rdz::RESULT_WRONG_PARAMETER);
  }
  // An object without a value refuses a set as a wrong parameter, while an unknown path is
  // reported as having no object.
  EXPECT_EQ(SetValue("|Velorin", Emulator::IntValue(1)), rdz::RESULT_WRONG_PARAMETER);
  EXPECT_EQ(SetValue("|Nowhere", Emulator::IntValue(1)), rdz::RESULT_NO_OBJECT);
  // None of the refused sets may publish anything; the wait is bounded at 300 ms.
  EXPECT_FALSE(peer->NextNotification(300));

  // The instrument's own panel is heard the same way.
  ASSERT_TRUE(instrument->SetObjectValue("|System Preferences|High Click", Emulator::IntValue(1)));
  changed = peer->NextNotification();
  ASSERT_TRUE(changed);
  // The notification carries the text form, so 1 for High Click reads as "On".
  EXPECT_EQ(changed->object_value_changed().value_as_text(), "On");
}

// Tracks are added only at the end of the collection, and the focus only accepts the id of a track
// object. The focus descriptor treats only a track as its leaf, and the cutoff's modulation source
// 1 maps to the LFO.
TEST_F(ObjectsTest, TracksGrowOnRequestAndTheFocusNamesOnlyATrack) {
  ASSERT_TRUE(peer->AwaitPing());
  const std::string tracks = "|Current Performance|Object|Tracks";
  auto create = [&](const std::string& path, std::int32_t start, std::int32_t count) {
    rdz::CreateChildRequest request;
    *request.mutable_object_path() = Path(path);
    request.set_start_index(start);
    request.set_num_objects(count);
    rdz::CreateChildResponse response;
    peer->objects.CreateChildObject(request, &response, kDeadlineMs);
    return response;
  };
  // Start -1 appends: with tracks 0 and 1 present, two new tracks get start index 2 and the paths
  // "|2" and "|3", which the notification and the digest both confirm.
  const auto created = create(tracks, -1, 2);
  ASSERT_EQ(created.result(), rdz::RESULT_OK);
  EXPECT_EQ(created.start_index(), 2);
  ASSERT_EQ(created.child_object_id_size(), 2);
  auto added = peer->NextNotification();
  ASSERT_TRUE(added);
  EXPECT_EQ(added->object_child_added().start_index(), 2);
  EXPECT_EQ(added->object_child_added().child_object_id(1), created.child_object_id(1));
  EXPECT_EQ(Digest(Id(created.child_object_id(1))).full_path(), tracks + "|3");
  EXPECT_EQ(Digest(Path(tracks + "|3|Object|Voice Mode")).value().int_value(), 2);

  // Tracks are named by their place, so they only go at the end.
  for (const auto& [path, start, count] : std::vector<std::tuple<std::string, int, int>>{
           {tracks, 1, 1}, {tracks, 5, 1}, {tracks, -1, 0}, {tracks, -1, 13}}) {
    // Refused: start 1 inside the existing tracks, start 5 leaving a gap, a count of 0, and a
    // count of 13.
    EXPECT_EQ(create(path, start, count).result(), rdz::RESULT_WRONG_PARAMETER) << start;
  }
  // An object whose children cannot grow answers NOT_IMPLEMENTED rather than a wrong parameter.
  EXPECT_EQ(create("|Velorin", -1, 1).result(), rdz::RESULT_NOT_IMPLEMENTED);

  const std::string focus = "|Current Performance|Focus";
  // The focus holds the int64 object id of a track, and at start that is track 0.
  EXPECT_EQ(Digest(Path(focus)).value().int_64_value(), Digest(Path(tracks + "|0")).object_id());
  EXPECT_EQ(SetValue(focus, Emulator::Int64Value(created.child_object_id(0))), rdz::RESULT_OK);
  EXPECT_EQ(instrument->ObjectValue(focus)->int_64_value(), created.child_object_id(0));
  // Refused: the id of a non-track object, the id 0, and a plain int value of the right size but
  // the wrong type.
  for (const auto& other : {Emulator::Int64Value(Digest(Path("|Velorin")).object_id()),
                            Emulator::Int64Value(0), Emulator::IntValue(2)}) {
    EXPECT_EQ(SetValue(focus, other), rdz::RESULT_WRONG_PARAMETER) << other.DebugString();
  }

  // For the focus descriptor, only a single track counts as a leaf, not the track collection or
  // the object inside a track.
  rdz::IsAssociatedLeafObjectRequest leaf;
  leaf.set_value_descriptor_id(Emulator::kFocusDescriptor);
  rdz::IsAssociatedLeafObjectResponse is_leaf;
  for (const auto& [path, expected] : std::vector<std::pair<std::string, bool>>{
           {tracks + "|3", true}, {tracks, false}, {tracks + "|3|Object", false}}) {
    leaf.set_object_id(Digest(Path(path)).object_id());
    peer->descriptors.IsAssociatedLeafObject(leaf, &is_leaf, kDeadlineMs);
    EXPECT_EQ(is_leaf.is_leaf(), expected) << path;
  }

  // A source the cutoff does not know answers object id 0 instead of an error result.
  rdz::GetModulationSourceObjectRequest source;
  source.set_value_descriptor_id(Emulator::kCutoffDescriptor);
  rdz::GetModulationSourceObjectResponse modulator;
  source.set_source_id(1);
  peer->descriptors.GetModulationSourceObject(source, &modulator, kDeadlineMs);
  EXPECT_EQ(modulator.object_id(), Digest(Path("|Current Performance|Object|LFO")).object_id());
  source.set_source_id(2);
  peer->descriptors.GetModulationSourceObject(source, &modulator, kDeadlineMs);
  EXPECT_EQ(modulator.object_id(), 0);
}

// The program selector stores a slot uuid: a row id converts to the uuid of its slot and back to
// the same row id. Copying a database row into the current program loads that slot.
TEST_F(ObjectsTest, ProgramSelectorStoresSlotIdsAndTheObjectReloads) {
  const rdz::Value row = Emulator::Int64Value(instrument->RowIdOfSlot(9));
  const rdz::Value stored = Convert(true, Emulator::kProgramSelectorDescriptor, row);
  EXPECT_EQ(stored.uuid_value(), velorin::SlotUuidBytes(velorin::MakeSlotUuid(9)));
  EXPECT_EQ(Convert(false, Emulator::kProgramSelectorDescriptor, stored).int_64_value(),
            row.int_64_value());
  rdz::QueryResult result;
  // The stored form must be a uuid, so a plain int (even a slot number) is refused on the way
  // back.
  Convert(false, Emulator::kProgramSelectorDescriptor, Emulator::IntValue(9), &result);
  EXPECT_EQ(result, rdz::RESULT_WRONG_PARAMETER);

  ASSERT_EQ(SetValue("|Current Performance|Select", row), rdz::RESULT_OK);
  EXPECT_EQ(instrument->ObjectValue("|Current Performance|Select")->int_64_value(),
            row.int_64_value());

  rdz::CopyFromDatabaseRequest reload;
  *reload.mutable_object_path() = Path("|Current Performance|Object");
  reload.set_database_row_id(instrument->RowIdOfSlot(17));
  reload.set_change_type(rdz::OBJECT_CHANGED_INTERNALLY);
  rdz::CopyFromDatabaseResponse loaded;
  peer->objects.CopyFromDatabase(reload, &loaded, kDeadlineMs);
  ASSERT_EQ(loaded.result(), rdz::RESULT_OK);
  // The loaded program reports its slot as index_in_collection, and the object's digest now
  // carries that slot's row id.
  EXPECT_EQ(loaded.object_info().index_in_collection(), 17u);
  EXPECT_EQ(Digest(Path("|Current Performance|Object")).database_row_id(),
            instrument->RowIdOfSlot(17));
  // 17 is the slot number, not its row id, and row ids are not slot numbers, so no program is
  // found.
  reload.set_database_row_id(17);
  peer->objects.CopyFromDatabase(reload, &loaded, kDeadlineMs);
  EXPECT_EQ(loaded.result(), rdz::RESULT_NO_OBJECT);
}

// The set list's buffer is a SoundList of exactly 64 items. A read replaces the items and maps
// each uuid to its slot's row id, while a wrong count or an unparsable buffer is refused and
// leaves the favorites unchanged.
TEST_F(ObjectsTest, FavoritesTravelAsASoundListOfSixtyFour) {
  rdz::SoundList favorites;
  ASSERT_TRUE(favorites.ParseFromString(Write("|Velorin|Set List").buffer()));
  ASSERT_EQ(favorites.item_size(), 64);
  EXPECT_EQ(favorites.SerializeAsString(), instrument->Favorites().SerializeAsString());

  // Item 5 is pointed at slot 499, so after the read its value becomes the row id of slot 499.
  favorites.mutable_item(5)->set_uuid(velorin::SlotUuidBytes(velorin::MakeSlotUuid(499)));
  ASSERT_EQ(Read("|Velorin|Set List", favorites.SerializeAsString()), rdz::RESULT_OK);
  EXPECT_EQ(instrument->Favorites().item(5).uuid(), favorites.item(5).uuid());
  EXPECT_EQ(instrument->ObjectValue("|Velorin|Set List|Items|5")->int_64_value(),
            instrument->RowIdOfSlot(499));

  // One item short, 63 instead of 64, is refused as bad content rather than padded.
  rdz::SoundList short_list = favorites;
  short_list.mutable_item()->RemoveLast();
  EXPECT_EQ(Read("|Velorin|Set List", short_list.SerializeAsString()),
            rdz::RESULT_FILE_CONTENT_ERROR);
  EXPECT_EQ(Read("|Velorin|Set List", "\xff\xff garbage"), rdz::RESULT_FILE_CONTENT_ERROR);
  // Both refused reads left the list at 64 items, with item 5 still from the accepted read.
  EXPECT_EQ(instrument->Favorites().item_size(), 64);
  EXPECT_EQ(instrument->Favorites().item(5).uuid(), favorites.item(5).uuid());
}

// The preferences image and the product's storage image each parse as their own message and read
// back in. A field left out of the preferences image sets its setting to 0, as USB Gadget Mode
// shows.
TEST_F(ObjectsTest, GlobalSettingsImagesRoundTripAndGadgetModeMustBeSetBack) {
  rdz::SystemPreferences preferences;
  ASSERT_TRUE(preferences.ParseFromString(Write("|System Preferences").buffer()));
  EXPECT_EQ(preferences.step_jump_quantize().value(), 2);
  EXPECT_EQ(preferences.aftertouch_curve().value(), 4);
  rdz::Velorin::VelorinStorage storage;
  ASSERT_TRUE(storage.ParseFromString(Write("|Velorin").buffer()));
  EXPECT_EQ(storage.set_list().item_size(), 64);

  preferences.mutable_metronome_volume()->set_value(9);
  // Clearing the field leaves it out of the serialized image, so the read below sees no gadget
  // mode at all.
  preferences.GetReflection()->ClearField(
      &preferences, rdz::SystemPreferences::descriptor()->FindFieldByName("usb_gadget_mode"));
  ASSERT_EQ(Read("|System Preferences", preferences.SerializeAsString()), rdz::RESULT_OK);
  EXPECT_EQ(instrument->ObjectValue("|System Preferences", "Metronome Volume")->int_value(), 9);
  EXPECT_EQ(instrument->ObjectValue("|System Preferences", "USB Gadget Mode")->int_value(), 0);

  storage.mutable_set_list_slot()->set_value(7);
  ASSERT_EQ(Read("|Velorin", storage.SerializeAsString()), rdz::RESULT_OK);
  EXPECT_EQ(instrument->ObjectValue("|Velorin|Set List Slot")->int_value(), 7);
  // This malformed buffer is refused as bad content.
  EXPECT_EQ(Read("|Velorin", "\x0a\xff"), rdz::RESULT_FILE_CONTENT_ERROR);
  // Objects without a buffer form answer NOT_IMPLEMENTED to a read.
  EXPECT_EQ(Read("|Current Performance|Select", "x"), rdz::RESULT_NOT_IMPLEMENTED);
}

// Older firmware writes no step_jump_quantize and keeps the quantize value, 2, in
// aftertouch_curve, while the Aftertouch Curve object itself reads 4. A newer-layout image sent
// back puts aftertouch_curve 1 into Trigger Quantize and leaves Aftertouch Curve at 4.
TEST_F(OldFirmwareObjectsTest, PreferencesUseTheOlderLayoutAndSingleSettingsCarryTheRest) {
  rdz::SystemPreferences preferences;
  ASSERT_TRUE(preferences.ParseFromString(Write("|System Preferences").buffer()));
  EXPECT_FALSE(preferences.has_step_jump_quantize());
  EXPECT_EQ(preferences.aftertouch_curve().value(), 2);  // where older firmware keeps quantize
  EXPECT_EQ(instrument->ObjectValue("|System Preferences|Aftertouch Curve")->int_value(), 4);

  // What a librarian sends back in the newer layout lands in the older
  // fields; the single settings then put the real values in place.
  preferences.mutable_step_jump_quantize()->set_value(3);
  // This 1, not the 3 above, becomes Trigger Quantize, because in the older layout this field is
  // the quantize.
  preferences.mutable_aftertouch_curve()->set_value(1);
  ASSERT_EQ(Read("|System Preferences", preferences.SerializeAsString()), rdz::RESULT_OK);
  EXPECT_EQ(instrument->ObjectValue("|System Preferences|Trigger Quantize")->int_value(), 1);
  EXPECT_EQ(instrument->ObjectValue("|System Preferences|Aftertouch Curve")->int_value(), 4);
  // Setting the single value changes the image too: a fresh write shows 3 in aftertouch_curve.
  ASSERT_EQ(SetValue("|System Preferences|Trigger Quantize", Emulator::IntValue(3)),
            rdz::RESULT_OK);
  ASSERT_TRUE(preferences.ParseFromString(Write("|System Preferences").buffer()));
  EXPECT_EQ(preferences.aftertouch_curve().value(), 3);
}

}  // namespace
}  // namespace emulator_test
