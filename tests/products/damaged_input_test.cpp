// Readers of outside data against seeded random damage: every reader either
// reads or fails cleanly with its targets untouched; under the sanitizers
// any out-of-bounds access fails the test.

#include <google/protobuf/stubs/logging.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <random>

#include "Dx7DumpBuilder.h"
#include "ProgramFixtures.h"
#include "products/AllDataFile.h"
#include "products/Dx7BulkDump.h"
#include "products/Dx7Import.h"
#include "products/LibraryFiles.h"
#include "products/MessageTextCheck.h"
#include "products/TransferBuffers.h"
#include "support/BoundedWaits.h"
#include "support/TempFolder.h"

namespace Rivaze::Velorin {
namespace {

namespace rdz = RiraDarazireZirarir;

// Returns a copy of bytes with one of four kinds of damage: three overwritten bytes (possibly the
// same one twice), a cut, four bytes set to a large value, or an inserted run of newline bytes.
// at() picks a position within the current string, so the input must not be empty.
std::string Damaged(std::string bytes, std::mt19937& random) {
  std::uniform_int_distribution<int> kind(0, 3);
  std::uniform_int_distribution<int> byte(0, 255);
  const auto at = [&] {
    return std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(random);
  };
  switch (kind(random)) {
    case 0:  // a few bytes changed
      for (int i = 0; i < 3; ++i) bytes[at()] = static_cast<char>(byte(random));
      break;
    case 1:  // cut short
      // at() stays below the size, so the result is always shorter and may be empty: 10 bytes are
      // cut to 0 to 9.
      bytes.resize(at());
      break;
    case 2: {  // a length field made huge
      // Rounding down puts the write on a four-byte boundary, which near the end may not fit. With
      // 10 bytes, a pick of 9 gives offset 8; 8 + 4 > 10, so the bytes stay unchanged.
      const std::size_t offset = at() & ~std::size_t{3};
      if (offset + 4 <= bytes.size()) bytes.replace(offset, 4, "\xF0\xFF\xFF\x7F");
      break;
    }
    default:  // bytes inserted
      // The run is 1 to 9 bytes long: a draw of 200 gives 200 % 9 + 1 = 3.
      bytes.insert(at(), std::string(static_cast<std::size_t>(byte(random)) % 9 + 1, '\x0A'));
      break;
  }
  return bytes;
}

TEST(DamagedInput, FileReadersFailCleanly) {
  const google::protobuf::LogSilencer quiet;  // the parser reports each bad text
  Rivaze::testing::TempFolder dir;
  // A fixed seed makes every run produce the same damage, so a failing round and kind can be
  // repeated.
  std::mt19937 random(20240607);
  rdz::SoundListBundle library = testing::SmallLibrary(2);
  ASSERT_TRUE(WriteLibraryFile(dir.File("good.vlrlib"), library));
  ASSERT_TRUE(WriteAllDataFile(dir.File("good.vlrall"), testing::Favorites(), testing::Settings(),
                               library));
  ASSERT_TRUE(WriteProgramFile(dir.File("good.vlrprogram"), library.item(0).performance(),
                               library.item(0).info()));
  // Indexed by kind below: 0 is the library, 1 the all-data file and 2 the program file.
  const std::string originals[] = {Rivaze::testing::ReadWholeFile(dir.File("good.vlrlib")),
                                   Rivaze::testing::ReadWholeFile(dir.File("good.vlrall")),
                                   Rivaze::testing::ReadWholeFile(dir.File("good.vlrprogram"))};
  const std::string damaged = dir.File("damaged");
  for (int round = 0; round < 150; ++round) {
    for (int kind = 0; kind < 3; ++kind) {
      Rivaze::testing::WriteWholeFile(damaged, Damaged(originals[kind], random));
      // The target starts non-empty and is serialized first, so a failed read can be checked to
      // leave it unchanged byte for byte. Successful reads are not compared.
      rdz::SoundListBundle bundle = testing::SmallLibrary(1);
      const std::string before = bundle.SerializeAsString();
      bool read = false;
      if (kind == 0) read = ReadLibraryFile(damaged, bundle);
      if (kind == 1) {
        rdz::Velorin::VelorinGlobalSettings settings;
        read = ReadAllDataFile(damaged, settings, bundle);
      }
      if (kind == 2) {
        rdz::ObjectInfo info;
        read = ReadProgramFile(damaged, *bundle.mutable_item(0)->mutable_performance(), info);
      }
      if (!read) {
        ASSERT_EQ(bundle.SerializeAsString(), before) << "round " << round << ", kind " << kind;
      }
    }
  }
}

// What is no regular file is refused at once: a FIFO without a writer would
// block the open for ever, a device would read without end, a folder is no
// file at all.
TEST(DamagedInput, ReadersRefuseWhatIsNoRegularFile) {
  Rivaze::testing::TempFolder dir;
  const std::string fifo = dir.File("pipe.vlrlib");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::function<bool(const std::string&)> readers[] = {
      [](const std::string& path) {
        rdz::SoundListBundle bundle;
        return ReadLibraryFile(path, bundle);
      },
      [](const std::string& path) {
        AllData data;
        return ReadAllDataFile(path, data);
      },
      [](const std::string& path) {
        rdz::Performance performance;
        rdz::ObjectInfo info;
        return ReadProgramFile(path, performance, info);
      },
      [](const std::string& path) {
        rdz::SoundList favorites;
        return ReadFavoritesFile(path, favorites);
      },
      [](const std::string& path) {
        rdz::Velorin::VelorinGlobalSettings settings;
        return ReadGlobalSettingsFile(path, settings);
      },
      [](const std::string& path) {
        rdz::SoundListBundle bundle;
        return ReadDx7SysExFile(path, bundle);
      },
  };
  // Three paths that are not regular files: the FIFO, the temporary folder itself, and a device
  // that reads zeros without end.
  for (const std::string& path : {fifo, dir.Path().string(), std::string("/dev/zero")}) {
    for (std::size_t r = 0; r < std::size(readers); ++r) {
      // Each read runs on its own thread, so a reader stuck in open or read shows up as a
      // five-second timeout instead of hanging the test.
      auto read = std::async(std::launch::async, readers[r], path);
      if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Releases the blocked open before failing.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        // The future has to finish before this scope ends, because the destructor of a future from
        // std::async waits for its thread.
        if (!Rivaze::testing::ReadyWithin(read)) {
          Rivaze::testing::GiveUp("reader " + std::to_string(r) + " stayed blocked on " + path,
                                  Rivaze::testing::kWaitLimit);
        }
        // Opening a FIFO's write end with O_NONBLOCK fails when no reader has it open, so the
        // descriptor is closed only if one was obtained.
        if (writer >= 0) ::close(writer);
        FAIL() << "reader " << r << " blocked on " << path;
      }
      EXPECT_FALSE(read.get()) << "reader " << r << " on " << path;
    }
  }
}

TEST(DamagedInput, BuffersAndDumpsFailCleanly) {
  const google::protobuf::LogSilencer quiet;
  std::mt19937 random(7);
  std::vector<std::string> buffers;
  // An empty list of failures means the one-item library became buffers[0], which every round
  // damages.
  ASSERT_TRUE(BundleToBuffers(testing::SmallLibrary(1), buffers).empty());
  const auto dump = testing::BuildBulkDump(testing::NumberedVoices());
  const std::string dump_bytes(dump.begin(), dump.end());
  for (int round = 0; round < 300; ++round) {
    rdz::SoundListBundle bundle;
    const std::string buffer = Damaged(buffers[0], random);
    const auto failures = BuffersToBundle({buffer}, bundle);
    // Each damaged buffer has exactly one outcome: either one failure or one item in the bundle,
    // never both and never neither.
    ASSERT_EQ(failures.size() + static_cast<std::size_t>(bundle.item_size()), 1u);
    // The result is not checked; the call only has to get through the damaged bytes.
    IsReadableRecord(buffer, rdz::SoundListBundle::descriptor());

    std::string damaged = Damaged(dump_bytes, random);
    std::vector<std::uint8_t> bytes(damaged.begin(), damaged.end());
    int result = -1;
    // A dump that fails validation is accepted. One that passes must read from the returned
    // pointer into exactly 32 voices.
    if (const std::uint8_t* usable = ValidateDx7BulkDump(bytes.data(), bytes.size(), &result)) {
      rdz::SoundListBundle voices;
      ASSERT_TRUE(ReadDx7BulkDump(usable, voices));
      ASSERT_EQ(voices.item_size(), 32);
    }
  }
}

}  // namespace
}  // namespace Rivaze::Velorin
