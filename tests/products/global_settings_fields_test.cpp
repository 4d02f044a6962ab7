/*
 * Tests the table of 31 global settings fields, which maps editor ids to fields of the
 * GlobalSettings message, and the get/set pair that converts between stored values and integer
 * editor values. Getting reads zero for absent fields without creating their parent messages, and
 * setting an unknown id changes nothing. The later tests cover the defaults, the migration of
 * older settings, copying edited values into a target, and loading a file, which runs that
 * migration.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "products/GlobalSettingsFields.h"
#include "products/GlobalSettingsFile.h"
#include "support/TempFolder.h"

namespace Rivaze::Rerur {
namespace {

TEST(GlobalSettingsFields, TableHasEveryIdInOrderWithItsChoiceList) {
  // Every id from 0 to 30 must be found and must carry that id, so the table has no gaps and no
  // duplicates.
  ASSERT_EQ(GlobalFields().size(), 31u);
  for (int id = 0; id < kGlobalFieldCount; ++id) {
    const GlobalField* field = FindGlobalField(id);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->id, id);
    if (field->kind == GlobalFieldKind::Choice) {
      ASSERT_FALSE(field->items.empty()) << field->label;
      // Aftertouch Source is left out of the rule that a choice's maximum is the index of its last
      // item.
      if (field->label != "Aftertouch Source") {
        EXPECT_EQ(field->maximum, int(field->items.size()) - 1) << field->label;
      }
    }
  }
  EXPECT_EQ(FindGlobalField(-1), nullptr);
  EXPECT_EQ(FindGlobalField(31), nullptr);
  EXPECT_EQ(FindGlobalField(15)->label, "Velocity Curve");
  EXPECT_EQ(std::string(FindGlobalField(15)->items[8]), "9 (Wide)");
  EXPECT_EQ(FindGlobalField(19)->unit, "s");
  EXPECT_EQ(FindGlobalField(30)->category, "SYS");
}

TEST(GlobalSettingsFields, EmptySettingsReadZeroAndCreateNothing) {
  const GlobalSettings empty;
  for (int id = 0; id < kGlobalFieldCount; ++id)
    EXPECT_EQ(GetGlobalSettingValue(empty, id), 0) << id;
  EXPECT_FALSE(empty.has_preferences());
  EXPECT_FALSE(empty.has_storage());
}

// Stored value in, editor value out, and the value stored back for an editor
// value, for each conversion of the table.
TEST(GlobalSettingsFields, ConversionsBothWays) {
  GlobalSettings s;
  auto* p = s.mutable_preferences();
  auto* st = s.mutable_storage();

  p->mutable_master_tune_cents()->set_value(12.7f);
  // Stored cents are truncated toward zero, so -12.7 reads -12, not -13.
  EXPECT_EQ(GetGlobalSettingValue(s, 0), 12);
  p->mutable_master_tune_cents()->set_value(-12.7f);
  EXPECT_EQ(GetGlobalSettingValue(s, 0), -12);
  SetGlobalSettingValue(s, 0, 12);
  EXPECT_EQ(p->master_tune_cents().value(), 12.0f);

  p->mutable_sst_hold_time_seconds()->set_value(5.04f);
  // Hold time is shown in tenths of a second: 5.04 times 10 is 50.4, truncated to 50, and 55 is
  // stored as 5.5.
  EXPECT_EQ(GetGlobalSettingValue(s, 19), 50);
  SetGlobalSettingValue(s, 19, 55);
  EXPECT_EQ(p->sst_hold_time_seconds().value(), 5.5f);

  // Brightness shows in steps of ten percent, rounded with halves going up: 74 gives 7, 75 gives 8
  // and 100 gives 10. Writing 7 stores 70.
  for (auto [percent, shown] : {std::pair{74.0f, 7}, {75.0f, 8}, {100.0f, 10}}) {
    st->mutable_display_brightness_unsigned_percent()->set_value(percent);
    EXPECT_EQ(GetGlobalSettingValue(s, 28), shown) << percent;
  }
  SetGlobalSettingValue(s, 28, 7);
  EXPECT_EQ(st->display_brightness_unsigned_percent().value(), 70.0f);

  p->mutable_auto_power_off_minutes()->set_value(30);
  // Auto power off reads as on or off, so 30 minutes reads 1. Writing on stores 240 minutes and
  // writing off stores 0, so a length other than 240 does not survive a write.
  EXPECT_EQ(GetGlobalSettingValue(s, 27), 1);
  SetGlobalSettingValue(s, 27, 1);
  EXPECT_EQ(p->auto_power_off_minutes().value(), 240);
  SetGlobalSettingValue(s, 27, 0);
  EXPECT_EQ(p->auto_power_off_minutes().value(), 0);

  // Local control is a bool: any non-zero editor value stores true, which reads back as 1.
  SetGlobalSettingValue(s, 3, 2);
  EXPECT_TRUE(p->local_control().value());
  EXPECT_EQ(GetGlobalSettingValue(s, 3), 1);

  // Switches kept in integer fields store the editor value unchanged and
  // show any non-zero value as on.
  p->mutable_metronome_high_click()->set_value(7);
  EXPECT_EQ(GetGlobalSettingValue(s, 25), 1);
  SetGlobalSettingValue(s, 25, 0);
  EXPECT_EQ(p->metronome_high_click().value(), 0);

  // The MIDI channel is stored and read back with no conversion.
  SetGlobalSettingValue(s, 2, 9);
  EXPECT_EQ(p->global_midi_channel().value(), 9);
  EXPECT_EQ(GetGlobalSettingValue(s, 2), 9);
}

TEST(GlobalSettingsFields, UnknownIdsAndHostileFloatsAreHarmless) {
  GlobalSettings s;
  // Ids one past the end and below zero are ignored, and a byte size of zero shows that no
  // submessage was created.
  SetGlobalSettingValue(s, 31, 5);
  SetGlobalSettingValue(s, -1, 5);
  EXPECT_EQ(s.ByteSizeLong(), 0u);
  EXPECT_EQ(GetGlobalSettingValue(s, 31), 0);

  // Values from the instrument or a file that no int can hold.
  s.mutable_preferences()->mutable_master_tune_cents()->set_value(std::nanf(""));
  // A NaN reads 0, a huge positive value reads positive and negative infinity reads negative, so a
  // sign never flips on conversion.
  EXPECT_EQ(GetGlobalSettingValue(s, 0), 0);
  s.mutable_preferences()->mutable_master_tune_cents()->set_value(1e30f);
  EXPECT_GT(GetGlobalSettingValue(s, 0), 0);
  s.mutable_storage()->mutable_led_brightness_unsigned_percent()->set_value(-INFINITY);
  EXPECT_LT(GetGlobalSettingValue(s, 29), 0);
}

TEST(GlobalSettingsFields, WritingKeepsTheParameterOtherFields) {
  GlobalSettings s;
  // Only the value of the parameter is written; the switch modulation mode set beforehand
  // survives.
  s.mutable_preferences()->mutable_transpose_semitones()->set_switch_modulation_mode(
      RiraDarazireZirarir::SwitchModulationMode(1));
  SetGlobalSettingValue(s, 1, -3);
  EXPECT_EQ(s.preferences().transpose_semitones().value(), -3);
  EXPECT_EQ(int(s.preferences().transpose_semitones().switch_modulation_mode()), 1);
}

TEST(GlobalSettingsFields, DefaultsTouchOnlyTheirFields) {
  GlobalSettings s;
  // Set list, a scale-and-key entry and USB gadget mode are set first. The defaults keep the first
  // two and clear the gadget mode.
  s.mutable_storage()->mutable_set_list();
  s.mutable_preferences()->add_scale_and_key();
  SetUsbGadgetMode(*s.mutable_preferences(), 1);
  SetDefaultGlobalSettings(s);

  // One editor value per id after the defaults. For example, id 27 reads 1 because the default of
  // 240 minutes shows as on, and ids 28 and 29 read 7 from 70 percent.
  const int expected[kGlobalFieldCount] = {0, 0, 0, 1,  3,   0, 1, 1, 1, 1, 1, 1, 1, 1, 3, 3,
                                           2, 0, 0, 50, 100, 0, 0, 1, 5, 1, 0, 1, 7, 7, 1};
  for (int id = 0; id < kGlobalFieldCount; ++id)
    EXPECT_EQ(GetGlobalSettingValue(s, id), expected[id]) << id;
  EXPECT_EQ(s.preferences().auto_power_off_minutes().value(), 240);
  EXPECT_EQ(s.storage().led_brightness_unsigned_percent().value(), 70.0f);
  EXPECT_TRUE(s.storage().has_set_list());
  EXPECT_EQ(s.preferences().scale_and_key_size(), 1);
  EXPECT_FALSE(HasUsbGadgetMode(s.preferences()));
}

// Shows what migration does. It fills the sequencer and metronome values, sets the aftertouch
// curve to 2 and the source to 3, and removes gadget mode, octave shift, pirel protocol and cmt
// id. Key trigger velocity is left as it was. Across these tests the metronome volume follows the
// old aftertouch source: 12 gives 10, 4 gives 4 and none gives 0.
TEST(GlobalSettingsFields, MigrationMovesTheSequencerValuesOnce) {
  GlobalSettings s;
  auto* p = s.mutable_preferences();
  p->mutable_aftertouch_curve()->set_value(7);
  SetUsbGadgetMode(*p, 1);
  p->mutable_octave_shift()->set_value(3);
  p->mutable_aftertouch_source()->set_value(12);
  p->mutable_pirel_physics_midi_protocol()->set_value(1);
  p->mutable_cmt_id()->set_value(4);
  p->mutable_key_trigger_velocity()->set_value(1);

  MigrateGlobalSettings(s);
  EXPECT_EQ(p->step_jump_quantize().value(), 3);
  EXPECT_EQ(p->record_quantize().value(), 1);
  EXPECT_EQ(p->metronome_enable().value(), 1);
  EXPECT_EQ(p->metronome_volume().value(), 10);
  EXPECT_EQ(p->metronome_high_click().value(), 1);
  EXPECT_EQ(p->aftertouch_curve().value(), 2);
  EXPECT_EQ(p->aftertouch_source().value(), 3);
  EXPECT_FALSE(HasUsbGadgetMode(*p));
  EXPECT_FALSE(p->has_octave_shift());
  EXPECT_FALSE(p->has_pirel_physics_midi_protocol());
  EXPECT_FALSE(p->has_cmt_id());
  EXPECT_EQ(p->key_trigger_velocity().value(), 1);

  // A second run must leave the serialized bytes unchanged, so migration can run on settings that
  // have already been migrated.
  const std::string once = s.SerializeAsString();
  MigrateGlobalSettings(s);
  EXPECT_EQ(s.SerializeAsString(), once);

  GlobalSettings bare;
  // Even empty settings get a preferences message with the migrated fields, so readers can count
  // on their presence after migration.
  MigrateGlobalSettings(bare);
  ASSERT_TRUE(bare.has_preferences());
  EXPECT_TRUE(bare.preferences().has_step_jump_quantize());
  EXPECT_EQ(bare.preferences().metronome_volume().value(), 0);
  EXPECT_EQ(bare.preferences().aftertouch_curve().value(), 2);
  EXPECT_EQ(bare.preferences().aftertouch_source().value(), 3);
}

TEST(GlobalSettingsFields, CopyWritesOnlyWhatTheEditorChanged) {
  GlobalSettings edited;
  SetDefaultGlobalSettings(edited);
  edited.mutable_preferences()->mutable_auto_power_off_minutes()->set_value(90);

  // The edited 90 minutes reads as on, and writing on stores 240, so the target ends at 240, not
  // 90. Gadget mode has no editor id and keeps its 1.
  GlobalSettings target;  // powered off: the copy turns it on, at 240
  target.mutable_preferences()->mutable_auto_power_off_minutes()->set_value(0);
  SetUsbGadgetMode(*target.mutable_preferences(), 1);
  CopyGlobalSettingValues(edited, target);
  EXPECT_EQ(target.preferences().auto_power_off_minutes().value(), 240);
  EXPECT_EQ(UsbGadgetMode(target.preferences()), 1);
  for (int id = 0; id < kGlobalFieldCount; ++id)
    EXPECT_EQ(GetGlobalSettingValue(target, id), GetGlobalSettingValue(edited, id)) << id;

  // Received settings sent back untouched keep what the editor cannot show.
  GlobalSettings received = edited;
  received.mutable_preferences()->mutable_master_tune_cents()->set_value(12.7f);
  GlobalSettings shown = received;
  // Copying from an identical copy writes nothing, so 12.7 cents and 90 minutes stay even though a
  // write would store 12 and 240. Only ids whose editor values differ are written.
  CopyGlobalSettingValues(shown, received);
  EXPECT_EQ(received.preferences().master_tune_cents().value(), 12.7f);
  EXPECT_EQ(received.preferences().auto_power_off_minutes().value(), 90);
}

TEST(GlobalSettingsFields, LoadingAFileMigratesIt) {
  Rivaze::testing::TempFolder dir;
  GlobalSettings old;
  old.mutable_preferences()->mutable_aftertouch_source()->set_value(4);
  const std::string path = dir.File("old.vlrglobal");
  // The old file holds only aftertouch source 4. The values checked after loading come from the
  // migration that loading runs.
  ASSERT_TRUE(SaveGlobalSettingsFile(old, path));

  GlobalSettings held;
  ASSERT_TRUE(LoadGlobalSettingsFile(held, path));
  EXPECT_EQ(held.preferences().metronome_volume().value(), 4);
  EXPECT_EQ(held.preferences().aftertouch_source().value(), 3);
}

}  // namespace
}  // namespace Rivaze::Rerur
