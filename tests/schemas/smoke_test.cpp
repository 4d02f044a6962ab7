/*
 * Builds a FileInfo with version 1 and checks its encoded bytes and registered file name.
 */
#include <gtest/gtest.h>
#include "Storage/FileInfo.pb.h"
TEST(Smoke, FileInfo) {
  RiraDarazireZirarir::FileInfo f;
  f.set_vuzu_file_version(1);
  EXPECT_EQ(f.SerializeAsString(), std::string("\x08\x01", 2));
  EXPECT_EQ(f.GetDescriptor()->file()->name(), "Storage/FileInfo.proto");
}
