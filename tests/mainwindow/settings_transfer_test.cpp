/*
 * Checks InstrumentSettingsTransfer against the emulated instrument through remote proxies, once
 * for each of two firmware versions. Favorites travel as a buffer that must hold 64 entries, and
 * sending them also settles the set-list slot selection. Global settings go out as two buffers,
 * then one SetValue restores the USB gadget mode, and on old firmware six single settings follow.
 * Most calls report errors as message strings, with an empty string meaning success, while
 * ReadGlobalSettings returns a bool.
 */
#include "mainwindow/InstrumentSettingsTransfer.h"

#include <gtest/gtest.h>

#include "ConnectedInstrument.h"
#include "client/RemoteProxyFactory.h"
#include "model/UuidConversions.h"
#include "products/GlobalSettingsFields.h"
#include "products/SlotUuid.h"

namespace Rivaze::Rerur {
namespace {

namespace T = InstrumentSettingsTransfer;
using testing::Eventually;

// Prefix of every preferences path: a setting's path is this, then "|", then its name.
constexpr char kPreferences[] = "|System Preferences";

// Wraps an integer in the Value message that SetObjectValue takes.
RiraDarazireZirarir::Value IntValue(std::int32_t v) {
  RiraDarazireZirarir::Value value;
  value.set_int_value(v);
  return value;
}

// Splits a dotted version into numbers, so "3.1.2" gives {3, 1, 2}. On the last part find returns
// npos, min clamps it to the size, and at then passes the end.
std::vector<int> Version(const std::string& text) {
  std::vector<int> parts;
  for (std::size_t at = 0; at <= text.size();) {
    const auto dot = std::min(text.find('.', at), text.size());
    parts.push_back(std::stoi(text.substr(at, dot - at)));
    at = dot + 1;
  }
  return parts;
}

Emulator::Instrument::Options Firmware(const char* version) {
  Emulator::Instrument::Options options;
  options.firmware_version = version;
  return options;
}

// The transfers on new and on old firmware, through the full proxies.
class SettingsTransfer : public testing::ConnectedInstrument,
                         public ::testing::WithParamInterface<const char*> {
 protected:
  // The test parameter chooses the emulated firmware version.
  SettingsTransfer() : ConnectedInstrument(Firmware(GetParam())) {
    client.SetProxyFactory(std::make_shared<RemoteProxyFactory>());
  }

  std::vector<int> FirmwareVersion() const { return Version(GetParam()); }
  // Picks which expectations apply to this firmware.
  bool Old() const { return T::IsOldFirmware(FirmwareVersion()); }
  std::int32_t InstrumentSetting(const char* name) {
    const auto value = instrument.ObjectValue(kPreferences, name);
    // -1000 marks a setting the instrument does not have, a value no check expects.
    return value ? value->int_value() : -1000;
  }
  bool InstrumentSettingBecomes(const char* name, std::int32_t want) {
    return Eventually([&] { return InstrumentSetting(name) == want; });
  }
};

// Received favorites match the instrument's. A copy one entry short is refused before any buffer
// is written. Forced counts of 63, 65 and 0 are refused on receive, and the passed favorites are
// left as they were.
TEST_P(SettingsTransfer, FavoritesOfAnyCountButSixtyFourAreRefusedBothWays) {
  T::Favorites received;
  ASSERT_EQ(T::ReceiveFavorites(client, received), "");
  ASSERT_EQ(received.SerializeAsString(), instrument.Favorites().SerializeAsString());

  auto shorter = received;
  shorter.mutable_item()->RemoveLast();
  instrument.ClearLog();
  EXPECT_EQ(T::SendFavorites(client, shorter), "Failed to send favorites");
  EXPECT_EQ(instrument.CountRequests("ObjectService.ReadFromBuffer"), 0);

  for (const int count : {63, 65, 0}) {
    SCOPED_TRACE(count);
    T::Favorites damaged;
    for (int i = 0; i < count; ++i)
      damaged.add_item()->set_uuid(Velorin::SlotUuidBytes(Velorin::MakeSlotUuid(i)));
    instrument.ForceFavorites(damaged);
    T::Favorites kept = received;
    EXPECT_EQ(T::ReceiveFavorites(client, kept), "Cannot receive favorite data");
    EXPECT_EQ(kept.SerializeAsString(), received.SerializeAsString());
  }
}

TEST_P(SettingsTransfer, SentFavoritesKeepTheSelectionOnlyWhileItStillPlays) {
  T::Favorites favorites;
  ASSERT_EQ(T::ReceiveFavorites(client, favorites), "");
  // Favorite 0 now points at program 500.
  favorites.mutable_item(0)->set_uuid(Velorin::SlotUuidBytes(Velorin::MakeSlotUuid(499)));

  auto select = client.GetObjectByPath("|Current Performance|Select");
  auto slot = client.GetObjectByPath("|Velorin|Set List Slot");
  auto items = client.GetObjectByPath("|Velorin|Set List|Items");
  ASSERT_TRUE(select && slot && items);
  // The set-list slot holds selectedFavorite, and the current performance plays that favorite's
  // item or item 10. The slot stays 3 while favorite 3 plays and is cleared to -1 when another
  // program plays. If the instrument refuses to clear it, an error comes back and 3 remains; the
  // favorites are stored in every case.
  const struct {
    const char* what;
    std::int32_t selectedFavorite;
    bool playsIt;
    bool slotRefused;
    std::int32_t slotAfter;
    const char* error;
  } cases[] = {
      {"no favorite selected", -1, false, false, -1, ""},
      {"the selected favorite plays", 3, true, false, 3, ""},
      {"another program plays", 3, false, false, -1, ""},
      {"the instrument refuses to clear the slot", 3, false, true, 3,
       "Cannot update favorite selection"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The refusal applies to the client's requests; the emulator's own SetObjectValue below still
    // has to succeed.
    instrument.SetValueRefused("|Velorin|Set List Slot", c.slotRefused);
    ASSERT_TRUE(instrument.SetObjectValue("|Velorin|Set List Slot", IntValue(c.selectedFavorite)));
    Object* item = items->GetChild(c.playsIt ? c.selectedFavorite : 10);
    ASSERT_NE(item, nullptr);
    RiraDarazireZirarir::Value playing;
    item->GetValue().WriteToMessage(playing);
    ASSERT_TRUE(instrument.SetObjectValue("|Current Performance|Select", playing));
    // Waits until the client's proxies see both values, so SendFavorites starts from this state.
    ASSERT_TRUE(Eventually([&] {
      return slot->GetValue().ToInt32() == c.selectedFavorite &&
             select->GetValue() == item->GetValue();
    }));

    EXPECT_EQ(T::SendFavorites(client, favorites), c.error);
    EXPECT_EQ(instrument.Favorites().SerializeAsString(), favorites.SerializeAsString());
    // Waited for: what the instrument holds once the transfer returns.
    const auto value = instrument.ObjectValue("|Velorin|Set List Slot");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->int_value(), c.slotAfter);
  }
  instrument.SetValueRefused("|Velorin|Set List Slot", false);
}

TEST_P(SettingsTransfer, GlobalSettingsRoundTripKeepsWhatNobodyEditedAndTheUsbMode) {
  // The instrument's USB network mode is 1; a preferences image without it
  // would set it to 0.
  ASSERT_EQ(InstrumentSetting("USB Gadget Mode"), 1);
  T::GlobalSettings settings;
  ASSERT_TRUE(T::ReadGlobalSettings(client, FirmwareVersion(), settings));
  EXPECT_FALSE(HasUsbGadgetMode(settings.preferences())) << "never taken into memory";

  // Receive then send, unedited, changes nothing on the instrument.
  const auto favoritesBefore = instrument.Favorites().SerializeAsString();
  std::vector<std::int32_t> before;
  for (const char* name : {"Trigger Quantize", "Record Quantize", "Enable Metronome",
                           "Metronome Volume", "High Click", "Aftertouch Curve"})
    before.push_back(InstrumentSetting(name));
  // An unedited send brings the USB mode back to 1, leaves the favorites alone, and reads back
  // identical.
  ASSERT_EQ(T::SendGlobalSettings(client, FirmwareVersion(), settings), "");
  EXPECT_TRUE(InstrumentSettingBecomes("USB Gadget Mode", 1));
  EXPECT_EQ(instrument.Favorites().SerializeAsString(), favoritesBefore);
  T::GlobalSettings again;
  ASSERT_TRUE(T::ReadGlobalSettings(client, FirmwareVersion(), again));
  EXPECT_EQ(again.SerializeAsString(), settings.SerializeAsString());

  // Edited sequencer values reach the instrument on either firmware; the
  // favorites held in an old copy of the storage do not come back.
  const struct {
    int field;
    const char* name;
    int value;
  } edits[] = {
      {21, "Trigger Quantize", 3}, {22, "Record Quantize", 2}, {23, "Enable Metronome", 1},
      {24, "Metronome Volume", 7}, {25, "High Click", 1},      {16, "Aftertouch Curve", 2},
  };
  // Fields are numbered as SetGlobalSettingValue takes them; field 16 is the aftertouch curve, as
  // in the test below.
  for (const auto& edit : edits) SetGlobalSettingValue(settings, edit.field, edit.value);
  settings.mutable_storage()->mutable_set_list()->mutable_item()->RemoveLast();
  // Clearing the log makes the counts below cover only this send.
  instrument.ClearLog();
  ASSERT_EQ(T::SendGlobalSettings(client, FirmwareVersion(), settings), "");
  for (const auto& edit : edits)
    EXPECT_TRUE(InstrumentSettingBecomes(edit.name, edit.value)) << edit.name;
  EXPECT_TRUE(InstrumentSettingBecomes("USB Gadget Mode", 1));
  EXPECT_EQ(instrument.Favorites().SerializeAsString(), favoritesBefore);

  // The six single settings go out on old firmware only, after both buffers.
  int buffersWritten = 0;
  for (const auto& request : instrument.RequestLog())
    if (request == "ObjectService.ReadFromBuffer") ++buffersWritten;
  EXPECT_EQ(buffersWritten, 2);
  // One forced restore of the USB mode, then the singles on old firmware.
  EXPECT_TRUE(Eventually(
      [&] { return instrument.CountRequests("ObjectService.SetValue") == (Old() ? 7 : 1); }));
}

// On each firmware version, a curve of 3 set on its own object must read back as field 16 once the
// client sees it.
TEST_P(SettingsTransfer, OldFirmwareReadsTheAftertouchCurveFromItsOwnObject) {
  ASSERT_TRUE(instrument.SetObjectValue("|System Preferences|Aftertouch Curve", IntValue(3)));
  auto curve = client.GetObjectByPath("|System Preferences|Aftertouch Curve");
  ASSERT_NE(curve, nullptr);
  ASSERT_TRUE(Eventually([&] { return curve->GetValue().ToInt32() == 3; }));
  T::GlobalSettings settings;
  ASSERT_TRUE(T::ReadGlobalSettings(client, FirmwareVersion(), settings));
  EXPECT_EQ(GetGlobalSettingValue(settings, 16), 3);
}

TEST_P(SettingsTransfer, MissingObjectsAndRefusalsAreReported) {
  T::GlobalSettings settings;
  ASSERT_TRUE(T::ReadGlobalSettings(client, FirmwareVersion(), settings));
  T::Favorites favorites;
  ASSERT_EQ(T::ReceiveFavorites(client, favorites), "");

  // A failing ReadFromBuffer, which writes the buffers, breaks both sends.
  instrument.SetMethodFailing("ObjectService.ReadFromBuffer", true);
  EXPECT_EQ(T::SendFavorites(client, favorites), "Failed to send favorites");
  EXPECT_EQ(T::SendGlobalSettings(client, FirmwareVersion(), settings),
            "Failed to send global settings");
  instrument.SetMethodFailing("ObjectService.ReadFromBuffer", false);

  // A failing WriteToBuffer breaks receiving and reading. Sending global settings fails too, with
  // the receive message, since it reads the instrument first.
  instrument.SetMethodFailing("ObjectService.WriteToBuffer", true);
  EXPECT_EQ(T::ReceiveFavorites(client, favorites), "Cannot receive favorite data");
  EXPECT_FALSE(T::ReadGlobalSettings(client, FirmwareVersion(), settings));
  EXPECT_EQ(T::SendGlobalSettings(client, FirmwareVersion(), settings),
            "Cannot receive the global settings");
  instrument.SetMethodFailing("ObjectService.WriteToBuffer", false);

  // A setting the instrument refuses is reported, not taken for sent: the
  // USB network mode restored after the buffers on any firmware, the single
  // settings on old firmware only (new firmware takes them in the buffer).
  const struct {
    const char* refused;
    bool reportedOnNewFirmware;
  } refusals[] = {{"USB Gadget Mode", true}, {"High Click", false}, {"Aftertouch Curve", false}};
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.refused);
    const std::string path = std::string(kPreferences) + "|" + r.refused;
    instrument.SetValueRefused(path, true);
    EXPECT_EQ(T::SendGlobalSettings(client, FirmwareVersion(), settings),
              Old() || r.reportedOnNewFirmware ? "Failed to send global settings" : "");
    instrument.SetValueRefused(path, false);
  }
  // With every refusal lifted the send succeeds again, so each failure above came from its own
  // refusal.
  ASSERT_EQ(T::SendGlobalSettings(client, FirmwareVersion(), settings), "");

  instrument.SetMethodFailing("ObjectService.CopyFromDatabase", true);
  // Reloading the current program depends on ObjectService.CopyFromDatabase.
  EXPECT_EQ(T::ReloadCurrentProgram(client), "Cannot reload the current program");
  instrument.SetMethodFailing("ObjectService.CopyFromDatabase", false);
  EXPECT_EQ(T::ReloadCurrentProgram(client), "");
}

// Every test in the suite runs once per listed firmware version.
INSTANTIATE_TEST_SUITE_P(Firmware, SettingsTransfer, ::testing::Values("3.1.2", "2.4.0"));

}  // namespace
}  // namespace Rivaze::Rerur
