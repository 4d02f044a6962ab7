/*
 * Tests the client's remote file system against an emulated instrument over a live connection.
 * Most operations run once with the instrument answering and once with that service method set to
 * fail, and transfers are checked byte for byte and chunk by chunk. The fixture connects in SetUp
 * and takes the remote file system from the client; helpers make seeded random bytes, local paths
 * in a temporary folder, and reads of the instrument's in-memory files. Fault switches are armed
 * per case and cleared after it, and RecordingProgress counts chunk reports and can cancel
 * partway.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <random>
#include <thread>

#include <Poco/MD5Engine.h>

#include "ClientTestSupport.h"
#include "ConnectedInstrument.h"
#include "EmulatedInstrument.h"
#include "FaultSwitches.h"
#include "InMemoryFileSystem.h"
#include "client/ConnectResult.h"
#include "client/RemoteFileSystem.h"
#include "client/STGClient.h"
#include "support/TempFolder.h"

namespace Rivaze::testing {
namespace {

using Files = RemoteFileSystem;

// Records every fraction reported; cancels after `cancelAfter` reports when set.
struct RecordingProgress : FileProgress {
  // The fraction is stored before the count is checked, so with cancelAfter 1 the first report
  // sets cancel and the transfer stops after its first chunk; cancelAfter 0 never cancels.
  void OnProgress(float fraction) override {
    fractions.push_back(fraction);
    if (cancelAfter > 0 && static_cast<int>(fractions.size()) == cancelAfter) cancel = true;
  }
  std::vector<float> fractions;
  int cancelAfter = 0;
};

// The same seed gives the same bytes, so the content sent can be compared with the content read
// back, and different seeds keep two instruments' files apart; each byte is the low eight bits of
// one generator draw.
std::string Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

class FileSystemTest : public ConnectedInstrument {
 protected:
  // Returns before the cast if connecting already failed fatally; dynamic_cast yields null when
  // the client's file system is not the remote kind, and the assertion then stops the test.
  void SetUp() override {
    ConnectedInstrument::SetUp();
    if (HasFatalFailure()) return;
    files = dynamic_cast<Files*>(client.GetFileSystem());
    ASSERT_NE(files, nullptr);
  }

  std::string Local(const std::string& name) const { return folder.File(name); }
  std::string OnInstrument(const std::string& path) {
    // Reads up to 1 << 30 bytes from offset 0 of the emulated store; a path it does not hold reads
    // as "<missing>", which no content written by these tests equals.
    return instrument.Files().Read(path, 0, 1u << 30).value_or("<missing>");
  }

  Files* files = nullptr;
  TempFolder folder;
};

// Each call with the instrument answering, then answering every call of its
// kind with an error result: the call fails and says so.
TEST_F(FileSystemTest, EveryOperationSucceedsAndFailsOnAnErrorResult) {
  // Five known bytes that the ReadFile and GetFileSize cases read back.
  instrument.Files().Write("/Sounds/a.bin", 0, "12345");
  struct Case {
    std::string method;
    std::function<bool(Files&)> call;
  };
  std::uint64_t size = 99;
  std::string bytes;
  std::vector<FileSystemBase::FileNode> nodes;
  const Case cases[] = {
      {"GetRootPath", [](Files& f) { return f.GetRootPath().toString() == "/"; }},
      {"GetFileList", [&](Files& f) { return f.GetFileList(Poco::Path("/Sounds"), nodes, false); }},
      {"Synchronize", [](Files& f) { return f.Synchronize(); }},
      {"WriteFile", [](Files& f) { return f.WriteFile(Poco::Path("/Sounds/b.bin"), 0, "b"); }},
      {"ReadFile", [&](Files& f) { return f.ReadFile(Poco::Path("/Sounds/a.bin"), 1, 2, bytes); }},
      {"DeleteFile", [](Files& f) { return f.DeleteFile(Poco::Path("/Sounds/b.bin"), false); }},
      {"GetAvailableUserStorageSpace",
       [&](Files& f) { return f.GetAvailableUserStorageSpace(size, 0); }},
      {"GetFolderSize",
       [&](Files& f) { return f.GetFolderSize(Poco::Path("/Sounds"), true, size); }},
      {"GetFileSize", [&](Files& f) { return f.GetFileSize(Poco::Path("/Sounds/a.bin"), size); }},
      {"GetCalibrationData", [&](Files& f) { return f.GetCalibrationData(bytes); }},
      {"SetCalibrationData", [](Files& f) { return f.SetCalibrationData("factory calibration"); }},
      {"WriteGlobalSettings", [](Files& f) { return f.WriteGlobalSettings(); }},
  };
  // The succeeding call runs first, so WriteFile has created b.bin before DeleteFile removes it;
  // nodes is cleared before each failing call so that anything a failed listing appended would
  // still be there afterwards.
  for (const Case& c : cases) {
    EXPECT_TRUE(c.call(*files)) << c.method;
    instrument.SetMethodFailing("FileSystemService." + c.method, true);
    nodes.clear();
    EXPECT_FALSE(c.call(*files)) << c.method;
    instrument.SetMethodFailing("FileSystemService." + c.method, false);
  }
  EXPECT_TRUE(nodes.empty()) << "a failed listing appends nothing";

  // Offset 1 and length 2 of "12345" select "23".
  ASSERT_TRUE(files->ReadFile(Poco::Path("/Sounds/a.bin"), 1, 2, bytes));
  EXPECT_EQ(bytes, "23");
  EXPECT_FALSE(files->ReadFile(Poco::Path("/Sounds/none"), 0, 2, bytes));
  EXPECT_EQ(bytes, "23") << "a failed read leaves the buffer";
  ASSERT_TRUE(files->GetFileSize(Poco::Path("/Sounds/a.bin"), size));
  EXPECT_EQ(size, 5u);
  EXPECT_FALSE(files->GetFileSize(Poco::Path("/Sounds/none"), size));
  // An error answer sets the size to 0, while no answer at all, after Disconnect, leaves the
  // caller's 77 unchanged; with no connection the root path comes back empty.
  EXPECT_EQ(size, 0u) << "an error answer sets the size to 0";
  size = 77;
  client.Disconnect();
  EXPECT_FALSE(files->GetFileSize(Poco::Path("/Sounds/a.bin"), size));
  EXPECT_EQ(size, 77u) << "no answer leaves the size alone";
  EXPECT_TRUE(files->GetRootPath().toString().empty());
}

TEST_F(FileSystemTest, ListingNestsFoldersAndCalibrationRoundTrips) {
  instrument.Files().Write("/Kits/One/x.bin", 0, "xx");
  instrument.Files().Write("/Kits/One/y.bin", 0, "yyy");
  // The listing appends, so the pre-existing default node stays at index 0 and the single folder
  // under /Kits lands at index 1.
  std::vector<FileSystemBase::FileNode> nodes(1);  // already there: kept
  ASSERT_TRUE(files->GetFileList(Poco::Path("/Kits"), nodes, true));
  ASSERT_EQ(nodes.size(), 2u);
  const auto& one = nodes[1];
  EXPECT_EQ(one.name, "One");
  EXPECT_TRUE(one.isFolder);
  ASSERT_EQ(one.children.size(), 2u);
  // The children come back in the order x.bin, y.bin, and y.bin's size is its three bytes.
  EXPECT_EQ(one.children[1].name, "y.bin");
  EXPECT_EQ(one.children[1].sizeBytes, 3);

  // The length is given explicitly so the string keeps all three bytes, including its leading NUL,
  // on the way out and back.
  ASSERT_TRUE(files->SetCalibrationData(std::string("\0\1\2", 3)));
  EXPECT_EQ(instrument.CalibrationData(), std::string("\0\1\2", 3));
  std::string read;
  ASSERT_TRUE(files->GetCalibrationData(read));
  EXPECT_EQ(read, std::string("\0\1\2", 3));
}

// The instrument skips its path checks only when a caller says so in so many words.
TEST_F(FileSystemTest, PathChecksAreSkippedOnlyWhenAskedExplicitly) {
  const Poco::Path path("/Sounds/c.bin");
  ASSERT_TRUE(files->WriteFile(path, 0, "c"));
  ASSERT_TRUE(files->DeleteFile(path, false));
  // Calls through the base class use the default checks, and so do the derived calls without a
  // last argument; only the two calls passing kSkip raise the override count, from 0 to 2.
  FileSystemBase& base = *files;
  ASSERT_TRUE(base.WriteFile(path, 0, "c"));
  ASSERT_TRUE(base.DeleteFile(path, false));
  EXPECT_EQ(instrument.PathCheckOverrides(), 0);
  ASSERT_TRUE(files->WriteFile(path, 0, "c", Files::PathChecks::kSkip));
  ASSERT_TRUE(files->DeleteFile(path, false, Files::PathChecks::kSkip));
  EXPECT_EQ(instrument.PathCheckOverrides(), 2);
}

// 300000 bytes in chunks of 131072 make three writes of 131072, 131072 and 37856 bytes, reported
// as 131072/300000, 262144/300000 and 1.0; ClearLog makes the count cover this upload alone.
TEST_F(FileSystemTest, UploadAndDownloadMoveThreeHundredThousandBytesInChunks) {
  const std::string bytes = Noise(300000, 1);
  WriteWholeFile(Local("up.bin"), bytes);
  RecordingProgress up;
  up.expectedBytes = bytes.size();
  instrument.ClearLog();
  ASSERT_TRUE(files->UploadFile(Poco::Path(Local("up.bin")), Poco::Path("/Transfer/big.bin"), up));
  EXPECT_EQ(instrument.CountRequests("FileSystemService.WriteFile"), 3);
  EXPECT_EQ(OnInstrument("/Transfer/big.bin"), bytes);
  ASSERT_EQ(up.fractions.size(), 3u);
  EXPECT_FLOAT_EQ(up.fractions[0], 131072.0f / 300000.0f);
  EXPECT_FLOAT_EQ(up.fractions[2], 1.0f);

  // The local file holds other content first, so the download must replace it; one size request
  // and three reads cover the 300000 bytes, and two entries in the folder means only up.bin and
  // down.bin remain.
  WriteWholeFile(Local("down.bin"), "an older version of the file");
  RecordingProgress down;
  down.expectedBytes = bytes.size();
  ASSERT_TRUE(
      files->DownloadFile(Poco::Path("/Transfer/big.bin"), Poco::Path(Local("down.bin")), down));
  EXPECT_EQ(instrument.CountRequests("FileSystemService.GetFileSize"), 1);
  EXPECT_EQ(instrument.CountRequests("FileSystemService.ReadFile"), 3);
  EXPECT_EQ(ReadWholeFile(Local("down.bin")), bytes);
  EXPECT_EQ(folder.CountEntries(), 2u) << "no temporary file is left";

  // An empty file arrives as an empty file both ways.
  WriteWholeFile(Local("empty"), "");
  // With expectedBytes not set the test expects no fraction at all, including from the 300000-byte
  // upload to /Transfer/x that follows.
  RecordingProgress none;  // nothing expected: no fraction to divide out
  ASSERT_TRUE(files->UploadFile(Poco::Path(Local("empty")), Poco::Path("/Transfer/empty"), none));
  EXPECT_EQ(OnInstrument("/Transfer/empty"), "");
  ASSERT_TRUE(files->UploadFile(Poco::Path(Local("up.bin")), Poco::Path("/Transfer/x"), none));
  EXPECT_TRUE(none.fractions.empty());
  ASSERT_TRUE(
      files->DownloadFile(Poco::Path("/Transfer/empty"), Poco::Path(Local("down.bin")), none));
  EXPECT_EQ(ReadWholeFile(Local("down.bin")), "");
}

// Whatever goes wrong on the way, the user's file keeps its old content and
// no temporary file is left beside it; every case ends.
TEST_F(FileSystemTest, FailedDownloadLeavesTheLocalFileAsItWas) {
  // Each case rewrites keep.bin, arms one fault and expects the download to fail with keep.bin
  // unchanged and alone in the folder; the read answer and the size failure are reset after each
  // case so the next starts from a working instrument.
  instrument.Files().Write("/Transfer/big.bin", 0, Noise(300000, 2));
  struct Case {
    std::string what;
    std::function<void()> arm;
    std::string remote = "/Transfer/big.bin";
  };
  const Case cases[] = {
      {"second read fails", [&] { instrument.FailNthFileRead(2); }},
      {"empty chunk", [&] { instrument.SetFileReadAnswer(Emulator::ReadAnswer::kEmpty); }},
      {"chunk longer than asked",
       [&] { instrument.SetFileReadAnswer(Emulator::ReadAnswer::kTooLong); }},
      {"no such file", [] {}, "/Transfer/none"},
      {"size refused", [&] { instrument.SetMethodFailing("FileSystemService.GetFileSize", true); }},
  };
  for (const Case& c : cases) {
    WriteWholeFile(Local("keep.bin"), "the user's own bytes");
    c.arm();
    RecordingProgress progress;
    EXPECT_FALSE(files->DownloadFile(Poco::Path(c.remote), Poco::Path(Local("keep.bin")), progress))
        << c.what;
    EXPECT_EQ(ReadWholeFile(Local("keep.bin")), "the user's own bytes") << c.what;
    EXPECT_EQ(folder.CountEntries(), 1u) << c.what;
    instrument.SetFileReadAnswer(Emulator::ReadAnswer::kAsAsked);
    instrument.SetMethodFailing("FileSystemService.GetFileSize", false);
  }
  // A cancelled download is no failure, and leaves the file too.
  RecordingProgress cancelling;
  // Cancelling at the first report returns true, yet the old content stays and no temporary file
  // remains.
  cancelling.expectedBytes = 300000;
  cancelling.cancelAfter = 1;
  EXPECT_TRUE(files->DownloadFile(Poco::Path("/Transfer/big.bin"), Poco::Path(Local("keep.bin")),
                                  cancelling));
  EXPECT_EQ(ReadWholeFile(Local("keep.bin")), "the user's own bytes");
  EXPECT_EQ(folder.CountEntries(), 1u);
}

// The second read is held back for 20 seconds on the first instrument; once it has been requested,
// connecting the client to a second instrument must end the running download as failed. downloaded
// starts true, so only a false result from the worker passes, and the second instrument must see
// no read at all.
TEST_F(FileSystemTest, DownloadStaysWithTheConnectionItStartedOn) {
  instrument.Files().Write("/Transfer/big.bin", 0, Noise(300000, 3));
  Emulator::Instrument next;
  next.Start();
  next.Files().Write("/Transfer/big.bin", 0, Noise(300000, 4));
  // The second chunk would come long after the transfer's limit.
  instrument.DelayNthFileRead(2, 20000);
  WriteWholeFile(Local("keep.bin"), "the user's own bytes");
  std::atomic<bool> downloaded{true};
  BoundedThread worker([&] {
    RecordingProgress progress;
    downloaded = files->DownloadFile(Poco::Path("/Transfer/big.bin"), Poco::Path(Local("keep.bin")),
                                     progress);
  });
  ASSERT_TRUE(
      Eventually([&] { return instrument.CountRequests("FileSystemService.ReadFile") >= 2; }));
  // Reconnecting replaces the connection the download started on while its second chunk is still
  // outstanding.
  ASSERT_EQ(client.Connect("a", "1", "127.0.0.1", next.RequestPort(), ""),
            ConnectResult::kConnected);
  worker.JoinWithin("the download did not end with its connection");
  EXPECT_FALSE(downloaded);
  EXPECT_EQ(ReadWholeFile(Local("keep.bin")), "the user's own bytes");
  EXPECT_EQ(next.CountRequests("FileSystemService.ReadFile"), 0)
      << "no chunk of the old download came from the new instrument";
  client.Disconnect();
}

// Cancelling after the first report ends the upload as a success after one WriteFile; a refused
// chunk, a missing local file and a folder given as the source each fail.
TEST_F(FileSystemTest, UploadStopsOnCancelAndFailsOnARefusedChunk) {
  WriteWholeFile(Local("up.bin"), Noise(300000, 3));
  RecordingProgress cancelling;
  cancelling.expectedBytes = 300000;
  cancelling.cancelAfter = 1;
  instrument.ClearLog();
  EXPECT_TRUE(files->UploadFile(Poco::Path(Local("up.bin")), Poco::Path("/T/a"), cancelling));
  EXPECT_EQ(instrument.CountRequests("FileSystemService.WriteFile"), 1);

  RecordingProgress progress;
  instrument.SetMethodFailing("FileSystemService.WriteFile", true);
  EXPECT_FALSE(files->UploadFile(Poco::Path(Local("up.bin")), Poco::Path("/T/b"), progress));
  instrument.SetMethodFailing("FileSystemService.WriteFile", false);
  EXPECT_FALSE(files->UploadFile(Poco::Path(Local("missing")), Poco::Path("/T/c"), progress));
  EXPECT_FALSE(files->UploadFile(Poco::Path(folder.Path().string()), Poco::Path("/T/d"), progress))
      << "a folder is no file to send";
}

// Hex MD5 of the bytes in the lower-case form digestToHex produces; Upper turns it upper case for
// the case that must be rejected.
std::string Md5(const std::string& bytes) {
  Poco::MD5Engine engine;
  engine.update(bytes);
  return Poco::DigestEngine::digestToHex(engine.digest());
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// install.info holds a VERSION= line, a TIME_EST= line and one line per file with name and digest
// separated by a space or tab. CheckUpdatePackage returns the sum of the listed files' sizes, or 0
// when anything is rejected: the valid case gives 200000 + 11 = 200011, and the Windows case lists
// only a.pkg, so 200000.
TEST_F(FileSystemTest, UpdatePackageIsCheckedUploadedAndStarted) {
  const std::string a = Noise(200000, 4);
  const std::string b = "second file";
  WriteWholeFile(Local("a.pkg"), a);
  WriteWholeFile(Local("b.pkg"), b);
  const std::string files_lines = "a.pkg " + Md5(a) + "\nb.pkg\t" + Md5(b) + "\n";
  struct Case {
    std::string what;
    std::string info;
    std::int64_t total;
  };
  const std::int64_t total = static_cast<std::int64_t>(a.size() + b.size());
  const Case cases[] = {
      {"valid", "VERSION=2.0.1\nTIME_EST=120\n" + files_lines, total},
      {"Windows line ends", "VERSION=2.0.1\r\nTIME_EST=120\r\na.pkg " + Md5(a) + "\r\n",
       static_cast<std::int64_t>(a.size())},
      {"digest in upper case", "VERSION=2.0.1\nTIME_EST=120\nb.pkg " + Upper(Md5(b)) + "\n", 0},
      {"wrong digest", "VERSION=2.0.1\nTIME_EST=120\nb.pkg " + Md5(a) + "\n", 0},
      {"short version line", "VERSION\nTIME_EST=120\n" + files_lines, 0},
      {"short estimate line", "VERSION=2.0.1\nTIME_EST\n" + files_lines, 0},
      {"estimate not a number", "VERSION=2.0.1\nTIME_EST=soon\n" + files_lines, 0},
      {"no estimate", "VERSION=2.0.1\n" + files_lines, 0},
      {"no files", "VERSION=2.0.1\nTIME_EST=120\n", 0},
      {"three parts", "VERSION=2.0.1\nTIME_EST=120\na.pkg " + Md5(a) + " extra\n", 0},
      {"missing file", "VERSION=2.0.1\nTIME_EST=120\nc.pkg " + Md5(b) + "\n", 0},
      {"file outside the folder", "VERSION=2.0.1\nTIME_EST=120\n../b.pkg " + Md5(b) + "\n", 0},
  };
  for (const Case& c : cases) {
    WriteWholeFile(Local("install.info"), c.info);
    std::string version;
    std::int64_t estimate = 0;
    RecordingProgress progress;
    EXPECT_EQ(
        files->CheckUpdatePackage(Poco::Path(folder.Path().string()), version, estimate, progress),
        c.total)
        << c.what;
    // Version and estimate are checked only for accepted packages, since rejected cases may leave
    // them in any state.
    if (c.total != 0) {
      EXPECT_EQ(version, "2.0.1") << c.what;
      EXPECT_EQ(estimate, 120) << c.what;
    }
  }

  // Before any upload there is no package to start. The stale file on the instrument and the local
  // subfolder show that the upload empties the updater folder and sends only files, leaving
  // exactly the three local files listed.
  std::string text;
  EXPECT_FALSE(files->StartSystemUpdate(text));
  EXPECT_EQ(text, "No update package");
  instrument.Files().Write("/Updater/CurrentUpdater/stale.pkg", 0, "old");
  std::filesystem::create_directory(folder.Path() / "sub");
  RecordingProgress progress;
  ASSERT_TRUE(files->UploadUpdater(Poco::Path(folder.Path().string()), progress));
  std::vector<FileSystemBase::FileNode> nodes;
  ASSERT_TRUE(files->GetFileList(Poco::Path(Files::kUpdaterFolder), nodes, false));
  std::vector<std::string> names;
  for (const auto& node : nodes) names.push_back(node.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a.pkg", "b.pkg", "install.info"}))
      << "the old package is gone and folders are skipped";
  EXPECT_EQ(OnInstrument("/Updater/CurrentUpdater/a.pkg"), a);
  ASSERT_TRUE(files->StartSystemUpdate(text));
  EXPECT_EQ(text, "Update started");
}

}  // namespace
}  // namespace Rivaze::testing
