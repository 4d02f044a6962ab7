// The main window's global settings and favorites flows, written on the
// proxies against the emulated instrument, on new and on old firmware.

#include <string>

#include "ProxyTestSupport.h"

namespace Rivaze::testing {
namespace {

// Parent path of every single setting this flow sends and reads back.
constexpr char kPreferences[] = "|System Preferences";

// Options that differ only in the firmware string, so each parameterized run starts its own
// emulated instrument on that firmware.
Emulator::Instrument::Options Firmware(const std::string& version) {
  Emulator::Instrument::Options options;
  options.firmware_version = version;
  return options;
}

// The firmware string comes from the test parameter and is handed to ProxyFixture at construction,
// before any proxy exists.
class SettingsFlow : public ProxyFixture, public ::testing::WithParamInterface<const char*> {
 protected:
  SettingsFlow() : ProxyFixture(Firmware(GetParam())) {}

  // Reads a setting straight from the instrument. The value -1000 marks a missing setting, so an
  // expectation that checks for 0 cannot pass by accident.
  std::int32_t InstrumentSetting(const char* name) {
    const auto value = instrument.ObjectValue(kPreferences, name);
    return value ? value->int_value() : -1000;
  }
};

// The main window's flow: save both objects as buffers and the curve in storage form, restore
// them, keep a setting the user changed on the instrument, then send each single setting.
TEST_P(SettingsFlow, GlobalSettingsTravelByBufferAndSingleSettings) {
  // Receiving: both objects by buffer, the curve in its storage form.
  RemoteProxy* preferences = Proxy(kPreferences);
  RemoteProxy* velorin = Proxy("|Velorin");
  RemoteProxy* curve = Proxy("|System Preferences|Aftertouch Curve");
  ASSERT_TRUE(preferences && velorin && curve);
  ASSERT_TRUE(instrument.SetObjectValue("|System Preferences|Aftertouch Curve", IntMessage(6)));
  // Waits for the mirror to show 6, so the storage form taken below is that of 6 rather than an
  // older value.
  ASSERT_TRUE(Eventually([&] { return curve->GetValue() == Int(6); }));
  std::string preferencesBuffer;
  std::string velorinBuffer;
  ASSERT_TRUE(preferences->WriteToBuffer(preferencesBuffer));
  ASSERT_TRUE(velorin->WriteToBuffer(velorinBuffer));
  const ParameterValue storedCurve =
      curve->GetParameterDescriptorOrDummy()->ConvertValueToStorage(curve->GetValue());
  ASSERT_FALSE(storedCurve.IsNull());
  // Moved off 6 after saving, so only the restore can put the curve back.
  ASSERT_TRUE(instrument.SetObjectValue("|System Preferences|Aftertouch Curve", IntMessage(1)));

  // The user meanwhile changed the gadget mode on the instrument.
  ASSERT_TRUE(instrument.SetObjectValue("|System Preferences|USB Gadget Mode", IntMessage(0)));
  // FindChildByName returns an Object, and SetValueForced needs the RemoteProxy.
  auto* gadget = dynamic_cast<RemoteProxy*>(preferences->FindChildByName("USB Gadget Mode"));
  ASSERT_NE(gadget, nullptr);
  ASSERT_TRUE(Eventually([&] { return gadget->GetValue() == Int(0); }));

  // Sending: keep the gadget mode across the buffers, then the single settings.
  const ParameterValue savedGadget = gadget->GetValue();
  // Read back from the buffers taken earlier, which were saved before the gadget mode became 0.
  ASSERT_TRUE(preferences->ReadFromBuffer(preferencesBuffer));
  ASSERT_TRUE(velorin->ReadFromBuffer(velorinBuffer));
  // The buffers may have changed it behind the mirror: the restore must go
  // out even when the mirror still holds the saved value.
  gadget->SetValueForced(savedGadget, 2);
  const struct {
    const char* name;
    ParameterValue value;
  } singles[] = {
      {"Trigger Quantize", Int(3)},
      {"Record Quantize", Int(2)},
      {"Enable Metronome", Int(0)},
      {"Metronome Volume", Int(4)},
      {"High Click", Int(1)},
      {"Aftertouch Curve",
       curve->GetParameterDescriptorOrDummy()->ConvertValueFromStorage(storedCurve)},
  };
  // Sent one by one with the same flag of 2 that the forced gadget restore uses.
  for (const auto& single : singles) {
    RemoteProxy* setting = Proxy(std::string(kPreferences) + "|" + single.name);
    ASSERT_NE(setting, nullptr) << single.name;
    setting->SetValue(single.value, 2);
  }

  // The gadget mode must remain what the user set, even though the buffers were read after it
  // changed.
  EXPECT_TRUE(Eventually([&] { return InstrumentSetting("USB Gadget Mode") == 0; }));
  for (const auto& single : singles) {
    EXPECT_TRUE(Eventually([&] {
      // GetInt32OrZero also covers the curve, which was converted back from its storage form.
      return InstrumentSetting(single.name) == single.value.GetInt32OrZero();
    })) << single.name;
  }
}

// Favorites survive a buffer round trip unchanged, and the slot keeps its favorite only while the
// selected program is that favorite's.
TEST_P(SettingsFlow, FavoritesTravelByBufferAndTheSlotFollowsTheSelection) {
  RemoteProxy* setList = Proxy("|Velorin|Set List");
  RemoteProxy* slot = Proxy("|Velorin|Set List Slot");
  RemoteProxy* select = Proxy("|Current Performance|Select");
  ASSERT_TRUE(setList && slot && select);
  const std::string before = instrument.Favorites().SerializeAsString();
  std::string buffer;
  ASSERT_TRUE(setList->WriteToBuffer(buffer));
  ASSERT_TRUE(setList->ReadFromBuffer(buffer));
  // Comparing the serialized form catches any change the round trip made to the favorites.
  EXPECT_EQ(instrument.Favorites().SerializeAsString(), before);
  // Bytes that are not a set list are refused instead of being read in part.
  EXPECT_FALSE(setList->ReadFromBuffer("\xff\xff not a set list"));

  Object* items = setList->FindChildByName("Items");
  ASSERT_NE(items, nullptr);
  for (const bool selected : {true, false}) {
    SCOPED_TRACE(selected ? "favorite selected" : "another program selected");
    ASSERT_TRUE(instrument.SetObjectValue("|Velorin|Set List Slot", IntMessage(3)));
    ASSERT_TRUE(Eventually([&] { return slot->GetValue() == Int(3); }));
    // With the slot at 3, this is item 3 of the list.
    Object* item = items->GetChild(slot->GetValue().GetInt32OrZero());
    ASSERT_NE(item, nullptr);
    RiraDarazireZirarir::Value selection;
    (selected ? item : items->GetChild(10))->GetValue().WriteToMessage(selection);
    // The selection is either the favorite's own value or item 10's, depending on the round.
    ASSERT_TRUE(instrument.SetObjectValue("|Current Performance|Select", selection));
    ParameterValue expected;
    expected.ReadFromMessage(selection);
    ASSERT_TRUE(Eventually([&] { return select->GetValue() == expected; }));

    // The flow's rule: when the selection is not the slot's item, the slot is cleared to -1.
    if (item->GetValue() != select->GetValue()) slot->SetValue(Int(-1), 2);
    const std::int32_t want = selected ? 3 : -1;
    EXPECT_TRUE(Eventually([&] {
      const auto value = instrument.ObjectValue("|Velorin|Set List Slot");
      return value && value->int_value() == want;
    }));
  }
}

// Runs each settings flow once per firmware string, each on an instrument of its own.
INSTANTIATE_TEST_SUITE_P(Firmware, SettingsFlow, ::testing::Values("3.1.2", "2.4.0"));

}  // namespace
}  // namespace Rivaze::testing
