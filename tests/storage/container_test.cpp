/*
 * Tests the container format: a magic, a FileInfo header that names each payload's type and
 * version, then length-delimited records holding the payload and, for programs, an ObjectInfo.
 * Container and the Make helpers build reference buffers. The tests compare exact bytes, check
 * that file and buffer writers agree, and feed the readers bad headers, cut files and changed
 * bytes. They also rewrite the ObjectInfo record in place and check saves that fail part way
 * through. The FailedSave fixture records the old file's bytes in SetUp, and each of its cases
 * checks that those bytes and the lone folder entry survive.
 */
#include "storage/DataFileContainer.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/CommandWithDeadline.h"
#include "support/TempFolder.h"

namespace Rivaze {
namespace {

using RiraDarazireZirarir::FileInfo;
using RiraDarazireZirarir::ObjectInfo;
using testing::ReadWholeFile;
using testing::TempFolder;
using testing::WriteWholeFile;

// Each int is narrowed to one char, so values such as 0 go into the string as raw bytes, where a
// string literal would end at the first zero.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// Payloads are any message; an ObjectInfo stands in for a program here.
ObjectInfo MakePayload(const std::string& name, std::size_t noteSize = 10) {
  // The note is noteSize copies of 'n', so a test can choose the payload's size, such as 100000
  // bytes to pass the 4 KiB file-size limit in DiskFullLeavesTheOldFile.
  ObjectInfo payload;
  payload.set_name(name);
  payload.set_note(std::string(noteSize, 'n'));
  payload.set_rating(3);
  return payload;
}

// The uuid is a fixed 16 bytes, so only the author's length changes the size of the ObjectInfo
// record, which the rewrite tests depend on.
ObjectInfo MakeInfo(const std::string& author) {
  ObjectInfo info;
  info.set_uuid(std::string(16, '\x11'));
  info.set_author(author);
  return info;
}

// A failed write fails the calling test through EXPECT_TRUE, but the function still returns
// whatever the buffer holds.
std::string Container(const google::protobuf::MessageLite& payload, const char* type, int version,
                      const ObjectInfo* info) {
  std::string buffer;
  EXPECT_TRUE(WriteContainerFileToBuffer(&buffer, payload, type, version, info));
  return buffer;
}

TEST(ContainerHeader, ExactBytesAndSizes) {
  const ObjectInfo empty;
  const std::string lib = Container(empty, ".vlrlib", 0, nullptr);
  const std::string expectedLib = "Vuzu" +
                                  Bytes({0x0F, 0, 0, 0, 0x08, 0x01, 0x12, 0x0B, 0x0A, 0x07}) +
                                  ".vlrlib" + Bytes({0x18, 0x01}) + Bytes({0, 0, 0, 0});
  // The whole library file is compared byte for byte, so any change to field order or encoding
  // shows here first.
  EXPECT_EQ(lib, expectedLib);
  // The four trailing zero bytes of expectedLib are the empty payload's length, so the header is
  // the 23 bytes before them.
  EXPECT_EQ(GetContainerHeaderSize(".vlrlib", 0, false), 23);

  const ObjectInfo info;
  // Passing an ObjectInfo pointer, even to an empty message, adds an ObjectInfo entry to the
  // header and a second record, so the size query below passes true.
  const std::string buffer = Container(empty, "Performance", 2, &info);
  const std::string expectedHeader =
      "Vuzu" + Bytes({37, 0, 0, 0, 0x08, 0x01, 0x12, 0x11, 0x0A, 0x0B}) + "Performance" +
      Bytes({0x10, 0x02, 0x18, 0x01, 0x12, 0x0E, 0x0A, 0x0A}) + "ObjectInfo" + Bytes({0x18, 0x01});
  EXPECT_EQ(buffer.substr(0, 45), expectedHeader);
  EXPECT_EQ(GetContainerHeaderSize("Performance", 2, true), 45);
  // Each record is a 4-byte length followed by its bytes, so two empty messages add 4 + 4 after
  // the 45-byte header.
  EXPECT_EQ(buffer.size(), 45u + 4 + 4);  // two empty records follow
}

TEST(ContainerRoundTrip, FileAndBufferHoldTheSameBytes) {
  TempFolder folder;
  const ObjectInfo payload = MakePayload("Init");
  const ObjectInfo info = MakeInfo("me");
  const std::string path = folder.File("a/b/one.vlrprogram");
  // The final true lets the writer create the missing folders a and b, which FoldersAndTruncation
  // refuses without it.
  ASSERT_TRUE(WriteContainerFile(path, payload, ".vlrprogram", 2, &info, true));
  // The file must equal the buffer byte for byte, so the exact-bytes test above also covers the
  // file writer.
  EXPECT_EQ(ReadWholeFile(path), Container(payload, ".vlrprogram", 2, &info));

  ObjectInfo readPayload, readInfo;
  ASSERT_TRUE(ReadContainerFile(path, readPayload, ".vlrprogram", 2, &readInfo));
  // Comparing the serialized forms checks every field of the message at once.
  EXPECT_EQ(readPayload.SerializeAsString(), payload.SerializeAsString());
  EXPECT_EQ(readInfo.SerializeAsString(), info.SerializeAsString());

  // Without asking for the ObjectInfo the record is simply not read.
  ObjectInfo payloadOnly;
  EXPECT_TRUE(ReadContainerFile(path, payloadOnly, ".vlrprogram", 2, nullptr));
  EXPECT_EQ(payloadOnly.name(), "Init");

  // ReadContainerPayloadType reads only the header and reports the type of the first payload
  // entry.
  std::string type;
  ASSERT_TRUE(ReadContainerPayloadType(path, &type));
  EXPECT_EQ(type, ".vlrprogram");
  ObjectInfo onlyInfo;
  ASSERT_TRUE(ReadContainerObjectInfo(path, onlyInfo, &type));
  EXPECT_EQ(onlyInfo.author(), "me");
}

TEST(ContainerRead, RejectedHeaders) {
  const ObjectInfo payload = MakePayload("p");
  const ObjectInfo info = MakeInfo("a");
  const std::string program = Container(payload, "Performance", 2, &info);
  const std::string library = Container(payload, ".vlrlib", 0, nullptr);

  // This FileInfo is built by hand without InitCurrentFileInfo, so its file format version stays
  // at the field's default of 0 even though its type matches.
  FileInfo versionZero;
  versionZero.add_payload_info()->set_type(".vlrlib");
  std::string unversioned = "Vuzu";
  {
    // The inner scope ends the stream before unversioned is used, as with the other scoped streams
    // in this file.
    CodedStreamOutput out;
    out.OpenString(&unversioned);
    out.WriteLengthDelimited(versionZero);
    out.WriteLengthDelimited(payload);
  }

  struct Case {
    const char* what;
    std::string bytes;
    const char* type;
    int version;
    bool askInfo;
  };
  // Every case must be refused. askInfo is false for the library cases, so they fail on type or
  // version alone, and not because a library has no ObjectInfo.
  const Case cases[] = {
      {"empty input", "", "Performance", 2, true},
      {"magic in other case", "vuzu" + program.substr(4), "Performance", 2, true},
      {"cut inside the magic", program.substr(0, 3), "Performance", 2, true},
      {"cut inside the header", program.substr(0, 20), "Performance", 2, true},
      {"type differs in letter case", program, "performance", 2, true},
      {"type is a prefix", program, "Perform", 2, true},
      {"version 2 file, version 0 reader", program, "Performance", 0, true},
      {"version 0 file, version 2 reader", library, ".vlrlib", 2, false},
      {"ObjectInfo asked of a library", library, ".vlrlib", 0, true},
      {"file format version 0", unversioned, ".vlrlib", 0, false},
  };
  for (const auto& c : cases) {
    ObjectInfo readPayload;
    ObjectInfo readInfo;
    EXPECT_FALSE(ReadContainerFileFromBuffer(c.bytes, readPayload, c.type, c.version,
                                             c.askInfo ? &readInfo : nullptr))
        << c.what;
    // An empty payload after each refusal shows that no case leaves a partly filled message
    // behind.
    EXPECT_EQ(readPayload.ByteSizeLong(), 0u) << c.what << ": no payload byte read";
  }
}

TEST(ContainerRead, DamagedRecords) {
  const ObjectInfo payload = MakePayload("payload", 40);
  const ObjectInfo info = MakeInfo("author of the catalogue record");
  const std::string whole = Container(payload, "Performance", 2, &info);
  const int header = GetContainerHeaderSize("Performance", 2, true);
  // The payload ends after the header, its 4-byte length and its own bytes; for this header that
  // is 45 + 4 + the payload's size.
  const std::size_t payloadEnd = static_cast<std::size_t>(header) + 4 + payload.ByteSizeLong();

  // A file cut inside the ObjectInfo still gives the program.
  ObjectInfo readPayload, readInfo;
  // Cutting 5 bytes lands inside the ObjectInfo record, which holds a 16-byte uuid and a
  // 30-character author, so it is far longer than 5 bytes.
  EXPECT_TRUE(ReadContainerFileFromBuffer(whole.substr(0, whole.size() - 5), readPayload,
                                          "Performance", 2, &readInfo));
  EXPECT_EQ(readPayload.name(), "payload");

  // A file cut inside the payload is refused, even where the bytes that are
  // left happen to parse: a shortened program must not pass for a whole one.
  const std::size_t cutAfterName =
      static_cast<std::size_t>(header) + 4 + 2 + 7;  // tag, length, "payload"
  // payloadEnd - 1 drops the payload's last byte. cutAfterName leaves a prefix that still parses
  // as an ObjectInfo with only a name, so the refusal must come from the record's length being
  // larger than the bytes left.
  for (const std::size_t cut : {payloadEnd - 1, cutAfterName}) {
    ObjectInfo partial;
    EXPECT_FALSE(
        ReadContainerFileFromBuffer(whole.substr(0, cut), partial, "Performance", 2, nullptr))
        << cut;
  }

  // Lengths from the file are not trusted: a huge or negative record length fails cleanly.
  for (const std::uint32_t badLength : {0x7FFFFFF0u, 0xFFFFFFFFu, 0x80000000u}) {
    // The payload's length word starts right after the header and is overwritten low byte first.
    // 0x7FFFFFF0 is positive but far past the buffer; 0xFFFFFFFF and 0x80000000 are negative as
    // signed 32-bit values.
    std::string bad = whole;
    for (int i = 0; i < 4; ++i)
      bad[static_cast<std::size_t>(header + i)] = static_cast<char>(badLength >> (8 * i));
    ObjectInfo out;
    EXPECT_FALSE(ReadContainerFileFromBuffer(bad, out, "Performance", 2, nullptr)) << badLength;
  }
}

// Every cut and every single-byte change of a real container is read
// without a crash; a cut before the payload's end is always refused.
TEST(ContainerRead, SurvivesEveryCutAndByteChange) {
  const ObjectInfo payload = MakePayload("fuzzed", 30);
  const ObjectInfo info = MakeInfo("someone");
  const std::string whole = Container(payload, "Performance", 2, &info);
  const std::size_t payloadEnd =
      static_cast<std::size_t>(GetContainerHeaderSize("Performance", 2, true)) + 4 +
      payload.ByteSizeLong();
  // Only prefixes shorter than payloadEnd must fail; longer ones may be read, because a cut
  // ObjectInfo is tolerated.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    ObjectInfo p, i;
    const bool read = ReadContainerFileFromBuffer(whole.substr(0, cut), p, "Performance", 2, &i);
    if (cut < payloadEnd) {
      EXPECT_FALSE(read) << cut;
    }
  }
  for (std::size_t at = 0; at < whole.size(); ++at) {
    // Each byte is set to three values in turn, and the result is ignored: the test asks only that
    // every call returns.
    for (const int change : {0x00, 0xFF, 0x80}) {
      std::string damaged = whole;
      damaged[at] = static_cast<char>(change);
      ObjectInfo p, i;
      ReadContainerFileFromBuffer(damaged, p, "Performance", 2, &i);
    }
  }
}

TEST(ContainerRead, SkippingAndBytesRecordsStopAtTheEnd) {
  std::string buffer;
  {
    CodedStreamOutput out;
    out.OpenString(&buffer);
    // "abc" is followed by a length of 100 with just the two bytes "xy" after it, so skipping that
    // record must fail.
    out.WriteLengthDelimitedBytes("abc");
    out.WriteLittleEndian32(100);  // claims more than there is
    out.WriteRaw("xy", 2);
  }
  CodedStreamInput in;
  in.OpenBuffer(buffer.data(), static_cast<int>(buffer.size()));
  std::string bytes;
  int length = 0;
  ASSERT_TRUE(in.ReadLengthDelimitedBytes(&bytes, &length));
  EXPECT_EQ(bytes, "abc");
  EXPECT_EQ(length, 3);
  // The 100-byte length and "xy" are still unread at this point.
  EXPECT_TRUE(in.BytesRemain());
  EXPECT_FALSE(in.SkipLengthDelimited(&length));
  // A failed skip still reports the length it read.
  EXPECT_EQ(length, 100);
}

TEST(ContainerFile, FoldersAndTruncation) {
  TempFolder folder;
  const ObjectInfo payload = MakePayload("x");
  const std::string nested = folder.File("new/deeper/lib.vlrlib");
  // With folder creation off, the write fails and creates neither level of the nested folder.
  EXPECT_FALSE(WriteContainerFile(nested, payload, ".vlrlib", 0, nullptr, false));
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "new"));
  EXPECT_TRUE(WriteContainerFile(nested, payload, ".vlrlib", 0, nullptr, true));

  // Writing a shorter container over a longer file leaves no stale bytes.
  const std::string path = folder.File("over.vlrlib");
  // The 5000-byte filler is longer than the container, so equal contents afterwards prove the file
  // was cut to the new length.
  WriteWholeFile(path, std::string(5000, 'z'));
  ASSERT_TRUE(WriteContainerFile(path, payload, ".vlrlib", 0, nullptr, true));
  EXPECT_EQ(ReadWholeFile(path), Container(payload, ".vlrlib", 0, nullptr));
  // The two entries are the new folder and over.vlrlib.
  EXPECT_EQ(folder.CountEntries(), 2u) << "no temporary file is left behind";
}

TEST(ContainerFile, RewriteObjectInfoKeepsThePayload) {
  TempFolder folder;
  const std::string path = folder.File("p.vlrprogram");
  const ObjectInfo payload = MakePayload("keep me", 300);
  const ObjectInfo info = MakeInfo(std::string(50, 'a'));
  ASSERT_TRUE(WriteContainerFile(path, payload, ".vlrprogram", 2, &info, true));
  const std::string before = ReadWholeFile(path);
  // The ObjectInfo record comes last, so its offset is the file size minus its 4-byte length and
  // its bytes.
  const std::size_t infoOffset = before.size() - 4 - info.ByteSizeLong();

  // An author of 3 characters shrinks the record below the original 50, and one of 500 grows it.
  // Both times the bytes before the record must not change.
  for (const std::size_t authorLength : {3u, 500u}) {
    const ObjectInfo replacement = MakeInfo(std::string(authorLength, 'b'));
    ASSERT_TRUE(RewriteContainerObjectInfo(path, replacement));
    const std::string after = ReadWholeFile(path);
    EXPECT_EQ(after.size(), infoOffset + 4 + replacement.ByteSizeLong());
    EXPECT_EQ(after.substr(0, infoOffset), before.substr(0, infoOffset));
    ObjectInfo readInfo;
    ASSERT_TRUE(ReadContainerObjectInfo(path, readInfo));
    EXPECT_EQ(readInfo.author().size(), authorLength);
  }

  const std::string library = folder.File("l.vlrlib");
  ASSERT_TRUE(WriteContainerFile(library, payload, ".vlrlib", 0, nullptr, true));
  EXPECT_FALSE(RewriteContainerObjectInfo(library, info)) << "no ObjectInfo entry to replace";
  ObjectInfo none;
  EXPECT_FALSE(ReadContainerObjectInfo(library, none));
}

// A rewrite that would lose bytes is refused and leaves the file as it was:
// a header naming the ObjectInfo alone (one flipped bit turns the payload's
// type into it) would have the payload record taken for the ObjectInfo.
TEST(ContainerFile, RewriteObjectInfoRefusesWhatWouldLoseData) {
  TempFolder folder;
  const std::string payload = MakePayload("keep me", 300).SerializeAsString();
  const std::string info = MakeInfo("me").SerializeAsString();
  // Builds a file from the given header entries and records in any combination, so that header and
  // records can disagree.
  const auto file = [&](std::vector<const char*> types, std::vector<std::string> records) {
    FileInfo fileInfo;
    InitCurrentFileInfo(&fileInfo);
    for (const char* type : types) AddPayloadInfo(fileInfo, type, 2, 1);
    std::string bytes;
    CodedStreamOutput out;
    out.OpenString(&bytes);
    WriteMagicAndFileInfo(fileInfo, out);
    for (const auto& record : records) out.WriteLengthDelimitedBytes(record);
    out.Close();
    return bytes;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"only an ObjectInfo entry", file({"ObjectInfo"}, {payload, info})},
      {"the ObjectInfo entry first", file({"ObjectInfo", ".vlrprogram"}, {payload, info})},
      {"the old ObjectInfo record cut",
       file({".vlrprogram", "ObjectInfo"}, {payload, info}).substr(0, 40 + payload.size())},
      {"bytes after the old ObjectInfo record",
       file({".vlrprogram", "ObjectInfo"}, {payload, info}) + "more"},
      {"no ObjectInfo record at all", file({".vlrprogram", "ObjectInfo"}, {payload})},
  };
  // Every case reuses the same path and overwrites the previous file, so the folder should still
  // hold one entry at the end.
  for (const Case& c : cases) {
    const std::string path = folder.File("p.vlrprogram");
    WriteWholeFile(path, c.bytes);
    EXPECT_FALSE(RewriteContainerObjectInfo(path, MakeInfo("other"))) << c.what;
    EXPECT_EQ(ReadWholeFile(path), c.bytes) << c.what;
  }
  EXPECT_EQ(folder.CountEntries(), 1u) << "no temporary file is left behind";
}

TEST(ContainerFile, MultiRecordFileThroughTheHeaderFunctions) {
  TempFolder folder;
  const std::string path = folder.File("all.vlrall");
  const ObjectInfo records[3] = {MakePayload("one"), MakePayload("two"), MakePayload("three")};
  // The callback's true result commits the file, and the header writer's return value must equal
  // the computed header size.
  ASSERT_TRUE(WriteFileSafely(path, true, [&](CodedStreamOutput& out) {
    EXPECT_EQ(WriteContainerHeader(out, ".vlrall", 0, false),
              GetContainerHeaderSize(".vlrall", 0, false));
    for (const auto& r : records) out.WriteLengthDelimited(r);
    return true;
  }));

  CodedStreamInput in;
  ASSERT_TRUE(in.OpenFile(path, 0));
  FileInfo fileInfo;
  // The header check leaves the stream at the first record, ready for the loop below.
  ASSERT_TRUE(CheckContainerFileInfo(in, fileInfo, ".vlrall", 0, false));
  EXPECT_TRUE(CheckPayloadInfo(fileInfo, 0, ".vlrall", 0, 0, 1, 1));
  // The second call changes arguments that must match the header entry, so it must fail.
  EXPECT_FALSE(CheckPayloadInfo(fileInfo, 0, ".vlrall", 1, 3, 1, 1));
  for (const auto& r : records) {
    ObjectInfo read;
    ASSERT_TRUE(in.ReadLengthDelimited(read));
    EXPECT_EQ(read.name(), r.name());
  }
  // The three records use up every byte of the file.
  EXPECT_FALSE(in.BytesRemain());
}

// A failing save must report the failure and leave the previous file whole.
class FailedSave : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = folder_.File("library.vlrlib");
    ASSERT_TRUE(WriteContainerFile(path_, MakePayload("old"), ".vlrlib", 0, nullptr, true));
    old_ = ReadWholeFile(path_);
  }
  void ExpectOldFileIntact() {
    EXPECT_EQ(ReadWholeFile(path_), old_);
    EXPECT_EQ(folder_.CountEntries(), 1u) << "no temporary file is left behind";
  }

  TempFolder folder_;
  std::string path_;
  std::string old_;
};

TEST_F(FailedSave, DiskFullLeavesTheOldFile) {
  // A file-size limit makes every write past 4 KiB fail as a full disk would.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // A limit of 4096 bytes is far below the 100000-byte note, so the save must fail part way
  // through.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written =
      WriteContainerFile(path_, MakePayload("new", 100000), ".vlrlib", 0, nullptr, true);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &previous, nullptr);

  EXPECT_FALSE(written);
  ExpectOldFileIntact();
}

TEST_F(FailedSave, WriterThatGivesUpLeavesTheOldFile) {
  // The writer writes bytes and then gives up; none of them may reach library.vlrlib.
  EXPECT_FALSE(WriteFileSafely(path_, true, [](CodedStreamOutput& out) {
    out.WriteRaw("partial", 7);
    return false;
  }));
  ExpectOldFileIntact();
}

TEST_F(FailedSave, FolderThatCannotBeCreated) {
  // The "folder" is a file, so nothing can be created below it.
  EXPECT_FALSE(WriteContainerFile(folder_.File("library.vlrlib/x.vlrlib"), MakePayload("n"),
                                  ".vlrlib", 0, nullptr, true));
  ExpectOldFileIntact();
}

// Makes a folder read-only for everybody: the immutable flag binds the
// superuser too, where plain permissions do not. A scope guard: the flag or
// the permissions go when it does, however the test ends.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const std::filesystem::path& folder) : folder_(folder) {
    // As a non-root user, dropping the owner's write bit is enough, and the guard is active at
    // once.
    if (::geteuid() != 0) {
      std::filesystem::permissions(
          folder_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
      active_ = true;
      return;
    }
    fd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    if (fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      // As root, the guard is active only if setting the immutable flag succeeds; otherwise the
      // test is skipped.
      active_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
    }
  }
  ~ReadOnlyFolder() {
    // When the descriptor is open, the flag is cleared even if setting it had failed, and the
    // descriptor is then closed.
    if (fd_ >= 0) {
      int flags = 0;
      if (::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
      }
      ::close(fd_);
    } else if (active_) {
      std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
    }
  }
  // Copying is deleted, so the change is undone once and the descriptor is closed once.
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  bool Active() const { return active_; }

 private:
  std::filesystem::path folder_;
  int fd_ = -1;
  bool active_ = false;
};

// Runs `write` in a child process and returns its result. A crash there (a
// sanitizer stops the process) fails the test but leaves this process to run
// its guards, so an immutable folder never outlives the test.
bool WrittenInChildProcess(const std::function<bool()>& write) {
  const pid_t child = ::fork();
  // The child reports true as exit status 1 and false as 0. _exit ends it without unwinding, so
  // guards on the inherited stack never run in the child.
  if (child == 0) ::_exit(write() ? 1 : 0);
  // A failed fork is mapped to status -1 and is reported below as an abnormal end.
  const auto status =
      child < 0 ? std::optional<int>(-1) : testing::WaitForChild(child, std::chrono::seconds(60));
  if (!status) {
    testing::EndChild(child, std::chrono::milliseconds(0));
    ADD_FAILURE() << "the write did not end within 60 s";
    return false;
  }
  // Any status other than 0 or 1, such as one from a signal, fails the test.
  if (*status != 0 && *status != 1) {
    ADD_FAILURE() << "the write did not end normally (status " << *status << ")";
    return false;
  }
  return *status == 1;
}

TEST_F(FailedSave, ReadOnlyFolder) {
  bool written;
  {
    // The inner scope restores the folder before the checks below, and also when the test is
    // skipped.
    ReadOnlyFolder readOnly(folder_.Path());
    if (!readOnly.Active()) GTEST_SKIP() << "this file system cannot make the folder read-only";
    written = WrittenInChildProcess(
        [&] { return WriteContainerFile(path_, MakePayload("new"), ".vlrlib", 0, nullptr, true); });
  }
  EXPECT_FALSE(written);
  ExpectOldFileIntact();
}

// A stream is opened once: a second open is refused and the first target
// keeps every byte, where replacing it would free the stream still in use.
TEST(CodedStreams, SecondOpenIsRefused) {
  TempFolder folder;
  const std::string path = folder.File("other");
  std::string first, second;
  std::ostringstream stream;
  CodedStreamOutput out;
  ASSERT_TRUE(out.OpenString(&first));
  out.WriteRaw("ab", 2);
  // Each second open is refused while the first target stays in use, and OpenFile must not create
  // path.
  EXPECT_FALSE(out.OpenString(&second));
  EXPECT_FALSE(out.OpenStream(stream));
  EXPECT_FALSE(out.OpenDescriptor(1, false));
  EXPECT_FALSE(out.OpenFile(path, 0, true, true));
  out.WriteRaw("cd", 2);
  ASSERT_TRUE(out.Close());
  EXPECT_EQ(first, "abcd");
  EXPECT_TRUE(second.empty());
  EXPECT_TRUE(stream.str().empty());
  EXPECT_FALSE(std::filesystem::exists(path));

  WriteWholeFile(path, "zz");
  const std::string bytes = "wxyz";
  CodedStreamInput in;
  ASSERT_TRUE(in.OpenBuffer(bytes.data(), static_cast<int>(bytes.size())));
  char read[2];
  ASSERT_TRUE(in.ReadRaw(read, 2));
  // A zero-length buffer is also refused as a second open.
  EXPECT_FALSE(in.OpenBuffer(second.data(), 0));
  EXPECT_FALSE(in.OpenDescriptor(0, false));
  EXPECT_FALSE(in.OpenFile(path, 0));
  // Reading goes on from the first buffer, so the next two bytes are "yz".
  ASSERT_TRUE(in.ReadRaw(read, 2));
  EXPECT_EQ(std::string(read, 2), "yz");
  EXPECT_FALSE(in.BytesRemain());
}

// A file its owner made read-only is not replaced; root may write anything,
// so the case only shows for an ordinary user.
TEST_F(FailedSave, ReadOnlyFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  std::filesystem::permissions(path_, std::filesystem::perms::owner_read);
  EXPECT_FALSE(WriteContainerFile(path_, MakePayload("new"), ".vlrlib", 0, nullptr, true));
  // Write permission comes back before the check, so the file is left as the fixture made it.
  std::filesystem::permissions(
      path_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ExpectOldFileIntact();
}

// Saving through a link writes the file the link names; the link stays.
TEST(ContainerFile, SavingThroughALinkKeepsTheLink) {
  TempFolder folder;
  const std::string target = folder.File("real.vlrlib");
  const std::string link = folder.File("link.vlrlib");
  ASSERT_TRUE(WriteContainerFile(target, MakePayload("old"), ".vlrlib", 0, nullptr, true));
  std::filesystem::create_symlink(target, link);
  ASSERT_TRUE(WriteContainerFile(link, MakePayload("new"), ".vlrlib", 0, nullptr, true));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadWholeFile(target), ReadWholeFile(link));
  std::string buffer;
  ASSERT_TRUE(WriteContainerFileToBuffer(&buffer, MakePayload("new"), ".vlrlib", 0, nullptr));
  EXPECT_EQ(ReadWholeFile(target), buffer);
  // The two entries are the target and the link.
  EXPECT_EQ(folder.CountEntries(), 2u) << "no temporary file is left behind";
}

TEST(CodedStreamOutput, CloseReportsAWriteThatFailed) {
  // Every write to /dev/full fails as if the disk were full, and Close must report that failure
  // even when the write calls did not.
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  CodedStreamOutput out;
  out.OpenDescriptor(fd, true);
  out.WriteLengthDelimited(MakePayload("lost", 1000));
  EXPECT_FALSE(out.Close());
}

}  // namespace
}  // namespace Rivaze
