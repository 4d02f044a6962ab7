#pragma once

// Small libraries, favorites and settings built in code for the file tests.

#include <string>

#include <gtest/gtest.h>

#include "Database/SoundList.pb.h"
#include "Products/Velorin/MainLib/VelorinStorage.pb.h"
#include "products/InitialPrograms.h"
#include "products/ProductCodes.h"
#include "products/ProgramImage.h"
#include "products/SlotUuid.h"

namespace Rivaze::Velorin::testing {

namespace rdz = RiraDarazireZirarir;

// `count` programs made from the built-in INIT, program i in slot i.
inline rdz::SoundListBundle SmallLibrary(int count) {
  rdz::SoundListBundle bundle;
  for (int i = 0; i < count; ++i) {
    auto& item = *bundle.add_item();
    EXPECT_TRUE(ReadProgramImageFromBuffer(std::string(InitProgramImage()), kProgramPayloadType,
                                           *item.mutable_performance(), *item.mutable_info()));
    item.mutable_info()->set_uuid(SlotUuidBytes(MakeSlotUuid(i)));
    item.mutable_info()->set_index_in_collection(static_cast<unsigned>(i));
    item.mutable_info()->set_name("Program " + std::to_string(i + 1));
    item.mutable_info()->set_author("Tester");
    item.mutable_performance()->set_name(item.info().name());
  }
  return bundle;
}

// Favorites 1-64 pointing at slots `first` .. `first` + 63.
inline rdz::SoundList Favorites(int first = 0) {
  rdz::SoundList list;
  for (int i = 0; i < kFavoriteCount; ++i) {
    list.add_item()->set_uuid(SlotUuidBytes(MakeSlotUuid(first + i)));
  }
  return list;
}

inline rdz::Velorin::VelorinGlobalSettings Settings() {
  rdz::Velorin::VelorinGlobalSettings settings;
  settings.mutable_storage()->mutable_note_trigger_velocity()->set_value(100);
  settings.mutable_storage()->mutable_rx_cc()->set_value(true);
  settings.mutable_preferences()->mutable_master_tune_cents()->set_value(-12.5f);
  return settings;
}

// A text that is not UTF-8: serializes, but fails every parse.
inline const std::string kInvalidUtf8 = "Bad \xC3\x28 name";

}  // namespace Rivaze::Velorin::testing
