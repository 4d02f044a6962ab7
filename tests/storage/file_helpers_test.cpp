#include "storage/FileHelpers.h"

#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/CommandWithDeadline.h"
#include "support/TempFolder.h"

namespace Rivaze {
namespace {

TEST(FileHelpers, Utf8ToWide) {
  EXPECT_EQ(Utf8ToWide("abc"), L"abc");
  EXPECT_EQ(Utf8ToWide("\xC3\xA9\xE2\x82\xAC"), std::wstring({0xE9, 0x20AC}));
  EXPECT_EQ(Utf8ToWide("\xC3"), std::wstring(1, 0xFFFD)) << "a cut sequence";
  EXPECT_EQ(Utf8ToWide("\xC0\xAF"), std::wstring(1, 0xFFFD)) << "an overlong form";
  EXPECT_EQ(Utf8ToWide(nullptr), L"");
}

// What OpenFileForWriting gives in a child that is killed after two seconds,
// so an open that waits shows as a failure instead of hanging the suite.
// 0: refused; 1: opened; 2: killed while waiting.
int OpenForWritingInChild(const std::string& path, bool truncate) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(2);
    const int fd = OpenFileForWriting(path.c_str(), truncate);
    ::_exit(fd >= 0 ? 1 : 0);
  }
  const auto status = testing::WaitForChild(child, std::chrono::seconds(30));
  if (!status) testing::EndChild(child, std::chrono::milliseconds(0));
  return status && *status < 128 ? *status : 2;
}

// Writes go to regular files only and opening never waits: a FIFO (with or
// without a reader), a folder or a device is refused, and truncating one
// leaves it as it was.
TEST(FileHelpers, OpenFileForWritingTakesRegularFilesOnly) {
  testing::TempFolder folder;
  const std::string fifo = folder.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string paths[] = {fifo, folder.Path().string(), "/dev/null"};
  for (const std::string& path : paths) {
    for (const bool truncate : {false, true}) {
      EXPECT_EQ(OpenForWritingInChild(path, truncate), 0) << path << " truncate " << truncate;
    }
  }
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(OpenFileForWriting(fifo.c_str(), true), -1) << "a FIFO with a reader";
  ::close(reader);

  const std::string plain = folder.File("plain");
  testing::WriteWholeFile(plain, "old bytes");
  EXPECT_EQ(OpenForWritingInChild(plain, false), 1);
  EXPECT_EQ(testing::ReadWholeFile(plain), "old bytes") << "opened without truncating";
  const int fd = OpenFileForWriting(plain.c_str(), false);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::write(fd, "new", 3), 3) << "the descriptor blocks again as a plain one";
  ::close(fd);
  EXPECT_EQ(testing::ReadWholeFile(plain), "new bytes");
}

}  // namespace
}  // namespace Rivaze
