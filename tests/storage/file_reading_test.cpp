/*
 * Tests how whole files are read, checked and saved: an MD5 of a file with progress reports and
 * cancelling, BinaryFileRead opening with retries and seeking, the refusal of anything but a
 * regular file, the safe save with its ".bak" backup and the restore on load, and the FileSystem
 * listing, sizes and partial reads. Each test works in its own TempFolder. The BinaryFileRead
 * error handler is set through a static call, so the test that sets it clears it again.
 * TextDocument stands for a stored document whose read accepts only text starting "good:", so
 * writing "damaged" over a file makes its load fail.
 */
#include <cstdio>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/BinaryFileRead.h"
#include "storage/CodedStreams.h"
#include "storage/FileHelpers.h"
#include "storage/FileMd5.h"
#include "storage/FileSystem.h"
#include "storage/SafeSave.h"
#include "support/TempFolder.h"

namespace Rivaze {
namespace {

using testing::ReadWholeFile;
using testing::TempFolder;
using testing::WriteWholeFile;

// Each snprintf call has room for three chars: two hex digits plus a NUL. The next pair overwrites
// that NUL, and the last NUL lands at text[32], so the result is 32 lowercase digits.
std::string Hex(const std::uint8_t digest[16]) {
  char text[33];
  for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
  return text;
}

// The word "failed" is returned instead of a digest, so a failed computation shows as a plain
// mismatch in the expectation.
std::string FileMd5Of(const std::string& file) {
  std::uint8_t digest[16];
  if (!ComputeFileMd5(Poco::Path(file), digest, nullptr, 0)) return "failed";
  return Hex(digest);
}

// Well-known MD5 vectors. The last one is 131073 bytes: one full 131072-byte chunk plus one byte,
// so the digest must carry its state across two reads.
TEST(FileMd5, KnownDigests) {
  TempFolder folder;
  const std::pair<std::string, std::string> vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      // One byte past a whole chunk: the digest spans two reads.
      {std::string(131073, 'q'), "c47a80382489bdd7b15d488ce355b19d"},
  };
  // Every vector reuses the same file name, so each write replaces the previous contents.
  for (const auto& [text, digest] : vectors) {
    const std::string file = folder.File("vector");
    WriteWholeFile(file, text);
    EXPECT_EQ(FileMd5Of(file), digest) << text.substr(0, 20);
  }
}

// Keeps every fraction reported. The optional hook runs after each report, which lets a test act
// between two chunks, for example by cancelling or shrinking the file.
class RecordingProgress : public FileProgress {
 public:
  void OnProgress(float fraction) override {
    fractions.push_back(fraction);
    if (onProgress) onProgress();
  }
  std::vector<float> fractions;
  std::function<void()> onProgress;
};

TEST(FileMd5, ChunksProgressAndFailures) {
  TempFolder folder;
  std::uint8_t digest[16];

  const std::string empty = folder.File("empty");
  WriteWholeFile(empty, "");
  RecordingProgress quiet;
  // An empty file gives the digest of no bytes. No progress is reported because no chunk is read.
  ASSERT_TRUE(ComputeFileMd5(Poco::Path(empty), digest, &quiet, 0));
  EXPECT_EQ(Hex(digest), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_TRUE(quiet.fractions.empty());

  const std::string contents(131073, 'q');
  const std::string big = folder.File("big");
  WriteWholeFile(big, contents);
  RecordingProgress progress;
  // The expected total is set to twice the real size, so the first report is 131072 / 262146, just
  // under 0.5. This shows the fraction is divided by expectedBytes, not by the file size. There
  // are two reports, one per chunk, and doneBytes ends at 131073.
  progress.expectedBytes = 2 * contents.size();
  ASSERT_TRUE(ComputeFileMd5(Poco::Path(big), digest, &progress, 1));
  EXPECT_EQ(Hex(digest), "c47a80382489bdd7b15d488ce355b19d");
  ASSERT_EQ(progress.fractions.size(), 2u);
  EXPECT_FLOAT_EQ(progress.fractions[0], 131072.0f / (2 * 131073.0f));
  EXPECT_EQ(progress.doneBytes, contents.size());

  RecordingProgress noTotal;
  ASSERT_TRUE(ComputeFileMd5(Poco::Path(big), digest, &noTotal, 0));
  // With no expected total set, each of the two reports is 0.
  EXPECT_EQ(noTotal.fractions, (std::vector<float>{0.0f, 0.0f}));

  RecordingProgress cancelling;
  // Cancelling in the first report stops the read after one chunk, yet the call still succeeds.
  // The digest then covers only those first 131072 bytes.
  cancelling.onProgress = [&] { cancelling.cancel = true; };
  ASSERT_TRUE(ComputeFileMd5(Poco::Path(big), digest, &cancelling, 0));
  EXPECT_EQ(cancelling.fractions.size(), 1u);
  EXPECT_EQ(Hex(digest), "4637ddb7b6e1d61f5ea7598b0b803a97") << "covers the first chunk, read";

  RecordingProgress shrinking;
  // Cutting the file to 10 bytes after the first chunk makes the second read come up short, and
  // the whole computation fails.
  shrinking.onProgress = [&] { std::filesystem::resize_file(big, 10); };
  EXPECT_FALSE(ComputeFileMd5(Poco::Path(big), digest, &shrinking, 0)) << "a short read fails";

  EXPECT_FALSE(ComputeFileMd5(Poco::Path(folder.File("missing")), digest, nullptr, 0));
}

// Counts each call. The second call creates the file, so the third attempt to open finds it. The
// handler asks for a retry on its first two calls only (asked 1 and 2).
class CountingRetry : public BinaryFileRead::ErrorHandler {
 public:
  bool ShouldRetry(BinaryFileRead&, const std::string& path) override {
    if (++asked == 2) WriteWholeFile(path, "late");  // appears before the third try
    return asked < 3;
  }
  int asked = 0;
};

TEST(BinaryFileRead, OpenRetriesAsTheHandlerSays) {
  TempFolder folder;
  const std::string path = folder.File("late.bin");
  CountingRetry handler;
  // The handler is process-wide. It is cleared before any ASSERT can return early, so it never
  // outlives the local handler it points to.
  BinaryFileRead::SetErrorHandler(&handler);
  BinaryFileRead reader;
  const bool opened = reader.Open(path);
  BinaryFileRead::SetErrorHandler(nullptr);
  ASSERT_TRUE(opened);
  // Two failed opens asked the handler; the third open succeeded without asking.
  EXPECT_EQ(handler.asked, 2);
  EXPECT_EQ(reader.GetSize(), 4);
  char bytes[4];
  // Origin 2 counts from the end: 4 - 2 gives position 2. A read of 3 bytes there fails because
  // only 2 remain.
  ASSERT_TRUE(reader.Seek(-2, 2));
  EXPECT_EQ(reader.Tell(), 2);
  EXPECT_FALSE(reader.Read(bytes, 3)) << "only two bytes remain";
  ASSERT_TRUE(reader.Seek(0, 0));
  ASSERT_TRUE(reader.Read(bytes, 4));
  EXPECT_EQ(std::string(bytes, 4), "late");

  BinaryFileRead missing;
  EXPECT_FALSE(missing.Open(folder.File("never"))) << "the default handler does not retry";
  EXPECT_TRUE(IsDirectoryNoThrow(folder.Path().string()));
  EXPECT_FALSE(IsDirectoryNoThrow(path));
}

// Stores one text; can be told to fail or throw while writing or reading.
class TextDocument : public FileStorable {
 public:
  // With failWrite, only the first half of the text reaches the file and false is returned. With
  // throwOnWrite, the exception comes before anything is written.
  bool WriteToFile(const std::string& path) override {
    if (throwOnWrite) throw std::runtime_error("device gone");
    WriteWholeFile(path, failWrite ? text.substr(0, text.size() / 2) : text);
    return !failWrite;
  }
  bool ReadFromFile(const std::string& path) override {
    ++reads;
    if (!std::filesystem::exists(path)) return false;
    const std::string contents = ReadWholeFile(path);
    // rfind at position 0 is a prefix test. Any text not starting "good:" is a failed read and
    // leaves text unchanged.
    if (contents.rfind("good:", 0) != 0) return false;
    text = contents;
    return true;
  }
  std::string text;
  bool failWrite = false;
  bool throwOnWrite = false;
  int reads = 0;
};

// Reads take regular files only, and opening never waits: a FIFO without a
// writer fails at once instead of blocking, a device or a folder is refused.
TEST(BinaryFileRead, RegularFilesOnly) {
  TempFolder folder;
  const std::string fifo = folder.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Each of the four read paths must refuse every entry here. A FIFO with no writer would
  // otherwise block the open, and /dev/zero would never end.
  for (const std::string& path :
       {fifo, folder.Path().string(), std::string("/dev/zero"), std::string("/dev/null")}) {
    BinaryFileRead reader;
    EXPECT_FALSE(reader.Open(path)) << path;
    CodedStreamInput input;
    EXPECT_FALSE(input.OpenFile(path, 0)) << path;
    std::string part;
    EXPECT_FALSE(FileSystem().ReadFile(Poco::Path(path), 0, 10, part)) << path;
    EXPECT_EQ(OpenFileForReading(path.c_str()), -1) << path;
  }
  const std::string plain = folder.File("plain");
  WriteWholeFile(plain, "bytes");
  BinaryFileRead reader;
  ASSERT_TRUE(reader.Open(plain));
  char bytes[5];
  ASSERT_TRUE(reader.Read(bytes, 5)) << "a regular file reads as before";
  EXPECT_EQ(std::string(bytes, 5), "bytes");
}

TEST(SafeSave, SavesAndKeepsABackup) {
  TempFolder folder;
  const std::string path = folder.File("prefs");
  TextDocument doc;
  doc.text = "good:first";
  ::testing::internal::CaptureStderr();
  // No file exists yet, so making the backup fails and is logged, but the save still succeeds.
  ASSERT_TRUE(SaveFileSafely(doc, path));
  EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("Cannot make backup (", 0), 0u)
      << "no file to back up yet, and the save goes on";
  EXPECT_EQ(ReadWholeFile(path), "good:first");

  doc.text = "good:second";
  // The second save moves the first contents to ".bak". The test also expects no ".tmp" file to be
  // left beside it.
  ASSERT_TRUE(SaveFileSafely(doc, path));
  EXPECT_EQ(ReadWholeFile(path), "good:second");
  EXPECT_EQ(ReadWholeFile(path + ".bak"), "good:first");
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(SafeSave, FailedWriteLeavesTheFileAndReportsIt) {
  TempFolder folder;
  const std::string path = folder.File("prefs");
  TextDocument doc;
  doc.text = "good:kept";
  ASSERT_TRUE(SaveFileSafely(doc, path));

  struct Case {
    const char* what;
    bool fail, raise;
    const char* message;
  };
  // The two failure modes, a false return and an exception, are each logged with the path. The
  // exception's text appears in parentheses. Either way the kept file stays as it was.
  for (const auto& c :
       {Case{"write returns false", true, false, "Cannot save temporary file: "},
        Case{"write throws", false, true, "Cannot save temporary file (device gone):"}}) {
    doc.text = "good:lost";
    doc.failWrite = c.fail;
    doc.throwOnWrite = c.raise;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(SaveFileSafely(doc, path)) << c.what;
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(std::string(c.message) + path + "\n"), std::string::npos) << log;
    EXPECT_EQ(ReadWholeFile(path), "good:kept") << c.what;
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp")) << c.what;
  }
}

TEST(SafeSave, LoadRestoresTheBackupAndReportsTheRealOutcome) {
  TempFolder folder;
  const std::string path = folder.File("prefs");
  TextDocument doc;

  // The damaged file fails TextDocument's prefix check, so the load falls back to ".bak".
  WriteWholeFile(path, "damaged");
  WriteWholeFile(path + ".bak", "good:backup");
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(LoadFileWithBackup(doc, path));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Restoring from backup file: " + path + "\n");
  EXPECT_EQ(doc.text, "good:backup");
  EXPECT_FALSE(std::filesystem::exists(path + ".bak")) << "the backup is consumed";

  // A backup that does not read either is a failure, not a success.
  WriteWholeFile(path, "damaged");
  WriteWholeFile(path + ".bak", "also damaged");
  ::testing::internal::CaptureStderr();
  // Both the file and the backup fail to read, so the load reports failure.
  EXPECT_FALSE(LoadFileWithBackup(doc, path));
  ::testing::internal::GetCapturedStderr();

  // No backup at all.
  WriteWholeFile(path, "damaged");
  ::testing::internal::CaptureStderr();
  // With no ".bak" at all, the restore attempt itself fails and says so in its log.
  EXPECT_FALSE(LoadFileWithBackup(doc, path));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Cannot restore from backup file ("),
            std::string::npos);
}

TEST(FileSystem, ListsFolders) {
  TempFolder folder;
  FileSystem files;
  std::filesystem::create_directories(folder.Path() / "sub");
  WriteWholeFile(folder.File("sub/inner"), "12345");
  WriteWholeFile(folder.File("a"), "xy");
  std::vector<FileSystemBase::FileNode> nodes;
  // With recursion on, "sub" gets its children. The test expects "a" first and the folder second.
  // The total size is 2 + 5 = 7.
  ASSERT_TRUE(files.GetFileList(Poco::Path(folder.Path().string()), nodes, true));
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].name, "a");
  EXPECT_EQ(nodes[0].sizeBytes, 2);
  EXPECT_TRUE(nodes[1].isFolder);
  ASSERT_EQ(nodes[1].children.size(), 1u);
  EXPECT_EQ(nodes[1].children[0].sizeBytes, 5);
  std::uint64_t size = 0;
  ASSERT_TRUE(files.GetFolderSize(Poco::Path(folder.Path().string()), true, size));
  EXPECT_EQ(size, 7u);
  EXPECT_FALSE(files.GetFileList(Poco::Path(folder.File("none")), nodes, false));

  std::string part;
  // Reading "12345" from offset 3 with length 1000 stops at the end and gives "45".
  ASSERT_TRUE(files.ReadFile(Poco::Path(folder.File("sub/inner")), 3, 1000, part));
  EXPECT_EQ(part, "45") << "a length beyond the end reads what is there";
}

// Entries without a size of their own: a dangling link counts as 0 bytes
// rather than wrapping the folder's total, and a folder is not read as a file.
TEST(FileSystem, EntriesWithoutASize) {
  TempFolder folder;
  WriteWholeFile(folder.File("a"), "xy");
  std::filesystem::create_symlink(folder.File("gone"), folder.File("dangling"));
  std::filesystem::create_directories(folder.Path() / "sub");
  FileSystem local;
  FileSystemBase* files = &local;

  std::vector<FileSystemBase::FileNode> nodes;
  // The entries are a, dangling and sub, and the dangling link comes second. The total of 2 comes
  // only from "a", since "sub" is empty.
  ASSERT_TRUE(files->GetFileList(Poco::Path(folder.Path().string()), nodes, false));
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[1].name, "dangling");
  EXPECT_FALSE(nodes[1].isFolder);
  EXPECT_EQ(nodes[1].sizeBytes, 0);
  std::uint64_t size = 0;
  ASSERT_TRUE(files->GetFolderSize(Poco::Path(folder.Path().string()), true, size));
  EXPECT_EQ(size, 2u);

  // A failed read of a folder leaves the output string as it was. The largest int64 length on a
  // regular file reads all of it.
  std::string bytes = "untouched";
  EXPECT_FALSE(files->ReadFile(Poco::Path(folder.File("sub")), 0,
                               std::numeric_limits<std::int64_t>::max(), bytes));
  EXPECT_EQ(bytes, "untouched");
  ASSERT_TRUE(files->ReadFile(Poco::Path(folder.File("a")), 0,
                              std::numeric_limits<std::int64_t>::max(), bytes));
  EXPECT_EQ(bytes, "xy");
}

}  // namespace
}  // namespace Rivaze

namespace Rivaze {
namespace {

TEST(FileHelpers, OpenForWritingAndReading) {
  testing::TempFolder folder;
  // The name holds UTF-8 bytes, which checks that non-ASCII paths open.
  const std::string path = folder.File("Pr\xC3\xA9set \xE2\x82\xAC.bin");  // non-ASCII name
  testing::WriteWholeFile(path, "abcdef");
  // Without truncation, writing starts at offset 0 and overwrites only two bytes: "abcdef" becomes
  // "XYcdef".
  int fd = OpenFileForWriting(path.c_str(), false);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "XY", 2), 2);
  ::close(fd);
  EXPECT_EQ(testing::ReadWholeFile(path), "XYcdef") << "without truncate the content stays";
  fd = OpenFileForWriting(path.c_str(), true);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(testing::ReadWholeFile(path), "");
  fd = OpenFileForReading(path.c_str());
  EXPECT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(OpenFileForReading(folder.File("missing").c_str()), -1);
  // The parent folder is missing, so even an open for writing with truncation cannot create the
  // file and returns -1.
  EXPECT_EQ(OpenFileForWriting(folder.File("no/folder").c_str(), true), -1);
}

}  // namespace
}  // namespace Rivaze
