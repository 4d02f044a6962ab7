#include <gtest/gtest.h>

#include "Storage/FileInfo.pb.h"

namespace RiraDarazireZirarir {
namespace {

TEST(BaseSchemas, FileInfoHeaderOfVersionOne) {
  FileInfo info;
  info.set_vuzu_file_version(FileInfo::VUZU_FILE_FORMAT_CURRENT_VERSION);
  EXPECT_EQ(info.SerializeAsString(), std::string("\x08\x01", 2));
  EXPECT_EQ(info.GetDescriptor()->file()->name(), "Storage/FileInfo.proto");
}

}  // namespace
}  // namespace RiraDarazireZirarir
