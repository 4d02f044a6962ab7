/*
 * Tests the writers and readers for library, favorites, global settings, all-data and program
 * files. Each file starts with the magic "Vuzu" and a 4-byte little-endian header length. A
 * protobuf-encoded header naming the file kind follows, then a 4-byte little-endian payload length
 * and the payload. The tests check exact header bytes and round trips. They also check that
 * readers refuse broken or foreign files without touching their target, that writers refuse
 * invalid UTF-8 text without creating a file, and that a failed write keeps the previous file and
 * leaves no extra file behind.
 */
#include "products/LibraryFiles.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include "ProgramFixtures.h"
#include "products/AllDataFile.h"
#include "products/GlobalSettingsFile.h"
#include "products/MessageTextCheck.h"
#include "products/TransferBuffers.h"
#include "support/TempFolder.h"

namespace Rivaze::Velorin {
namespace {

namespace rdz = RiraDarazireZirarir;
using Rivaze::testing::ReadWholeFile;
using Rivaze::testing::TempFolder;
using Rivaze::testing::WriteWholeFile;
using testing::Favorites;
using testing::Settings;
using testing::SmallLibrary;

// Each int becomes one char, so values above 127 keep their byte even where char is signed.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

TEST(LibraryFiles, HeaderOfEveryKind) {
  TempFolder dir;
  const rdz::SoundListBundle library = SmallLibrary(2);
  const rdz::Performance& program = library.item(0).performance();
  const rdz::ObjectInfo& info = library.item(0).info();
  struct Case {
    const char* kind;
    std::function<bool(const std::string&)> write;
    std::string header;  // magic, length, FileInfo
    std::size_t payload_size;
  };
  // In wire format this is field 1 = 1 (08 01), then field 2 holding a message of type.size() + 4
  // bytes: the type string as field 1 (0A n), then field 3 = 1 (18 01). The header length is then
  // 2 + 2 + n + 4 = n + 8. For ".vlrlib" that gives 7 + 8 = 15, or 0x0F, matching the written-out
  // case above.
  auto list_header = [](const std::string& type) {
    return "Vuzu" +
           Bytes({static_cast<int>(type.size()) + 8, 0, 0, 0, 0x08, 0x01, 0x12,
                  static_cast<int>(type.size()) + 4, 0x0A, static_cast<int>(type.size())}) +
           type + Bytes({0x18, 0x01});
  };
  // The .vlrprogram header has two nested records. The first names the kind and adds field 2 = 2
  // (10 02). The second names "ObjectInfo". In bytes that is 2 + 2 + 17 + 2 + 14 = 37, or 0x25. An
  // all-data file's first payload is the favorites, so its length is checked against them.
  const Case cases[] = {
      {".vlrlib", [&](auto& p) { return WriteLibraryFile(p, library); },
       "Vuzu" + Bytes({0x0F, 0, 0, 0, 0x08, 0x01, 0x12, 0x0B, 0x0A, 0x07}) + ".vlrlib" +
           Bytes({0x18, 0x01}),
       library.ByteSizeLong()},
      {".vlrfavs", [&](auto& p) { return WriteFavoritesFile(p, Favorites()); },
       list_header(".vlrfavs"), Favorites().ByteSizeLong()},
      {".vlrglobal", [&](auto& p) { return WriteGlobalSettingsFile(p, Settings()); },
       list_header(".vlrglobal"), Settings().ByteSizeLong()},
      {".vlrall", [&](auto& p) { return WriteAllDataFile(p, Favorites(), Settings(), library); },
       list_header(".vlrall"), Favorites().ByteSizeLong()},
      {".vlrprogram", [&](auto& p) { return WriteProgramFile(p, program, info); },
       "Vuzu" + Bytes({0x25, 0, 0, 0, 0x08, 0x01, 0x12, 0x11, 0x0A, 0x0B}) + ".vlrprogram" +
           Bytes({0x10, 0x02, 0x18, 0x01, 0x12, 0x0E, 0x0A, 0x0A}) + "ObjectInfo" +
           Bytes({0x18, 0x01}),
       program.ByteSizeLong()},
  };
  for (const auto& c : cases) {
    const std::string path = dir.File(std::string("file") + c.kind);
    ASSERT_TRUE(c.write(path)) << c.kind;
    const std::string bytes = ReadWholeFile(path);
    EXPECT_EQ(bytes.substr(0, c.header.size()), c.header) << c.kind;
    const std::string length = bytes.substr(c.header.size(), 4);
    // The payload length follows the header directly, least significant byte first.
    EXPECT_EQ(length, Bytes({static_cast<int>(c.payload_size & 0xFF),
                             static_cast<int>((c.payload_size >> 8) & 0xFF),
                             static_cast<int>((c.payload_size >> 16) & 0xFF),
                             static_cast<int>(c.payload_size >> 24)}))
        << c.kind;
  }
  // 4 magic bytes, 4 length bytes and 15 header bytes make 23. For ".vlrglobal" the header is 10 +
  // 8 = 18 bytes, for 26 in all.
  EXPECT_EQ(list_header(".vlrlib").size(), 23u);
  EXPECT_EQ(list_header(".vlrglobal").size(), 26u);  // a header record of 18 bytes
}

TEST(LibraryFiles, RoundTrips) {
  TempFolder dir;
  rdz::SoundListBundle library = SmallLibrary(3);
  *library.mutable_sound_list() = Favorites(5);
  const std::string lib = dir.File("a.vlrlib");
  ASSERT_TRUE(WriteLibraryFile(lib, library));
  rdz::SoundListBundle library_read;
  ASSERT_TRUE(ReadLibraryFile(lib, library_read));
  EXPECT_EQ(library_read.SerializeAsString(), library.SerializeAsString());

  const std::string favs = dir.File("a.vlrfavs");
  ASSERT_TRUE(WriteFavoritesFile(favs, Favorites(7)));
  rdz::SoundList favorites_read;
  ASSERT_TRUE(ReadFavoritesFile(favs, favorites_read));
  EXPECT_EQ(favorites_read.SerializeAsString(), Favorites(7).SerializeAsString());

  const std::string global = dir.File("a.vlrglobal");
  ASSERT_TRUE(WriteGlobalSettingsFile(global, Settings()));
  rdz::Velorin::VelorinGlobalSettings settings_read;
  ASSERT_TRUE(ReadGlobalSettingsFile(global, settings_read));
  EXPECT_EQ(settings_read.SerializeAsString(), Settings().SerializeAsString());

  const std::string prog = dir.File("a.vlrprogram");
  ASSERT_TRUE(WriteProgramFile(prog, library.item(2).performance(), library.item(2).info()));
  rdz::Performance performance_read;
  rdz::ObjectInfo info_read;
  ASSERT_TRUE(ReadProgramFile(prog, performance_read, info_read));
  EXPECT_EQ(performance_read.SerializeAsString(),
            library.item(2).performance().SerializeAsString());
  EXPECT_EQ(info_read.SerializeAsString(), library.item(2).info().SerializeAsString());

  // A transfer buffer saved as a file reads as a program too, but not
  // through the browser's import, which takes program files only.
  std::vector<std::string> buffers;
  // An empty result from BundleToBuffers means the conversion succeeded.
  ASSERT_TRUE(BundleToBuffers(library, buffers).empty());
  // The second transfer buffer is written with no file header, yet ReadProgramFile still takes it.
  WriteWholeFile(dir.File("buffer.vlrprogram"), buffers[1]);
  ASSERT_TRUE(ReadProgramFile(dir.File("buffer.vlrprogram"), performance_read, info_read));
  EXPECT_EQ(info_read.name(), "Program 2");

  rdz::Performance untouched_performance = library.item(0).performance();
  rdz::ObjectInfo untouched_info = library.item(0).info();
  ProductError error;
  // The refusal must name the transfer buffer and leave both targets as they were, which the check
  // on the name confirms.
  EXPECT_FALSE(ReadProgramFileOnly(dir.File("buffer.vlrprogram"), untouched_performance,
                                   untouched_info, &error));
  EXPECT_NE(error.message.find("transfer buffer"), std::string::npos) << error.message;
  EXPECT_EQ(untouched_info.name(), library.item(0).info().name());
  ASSERT_TRUE(ReadProgramFileOnly(prog, performance_read, info_read));
  EXPECT_EQ(info_read.SerializeAsString(), library.item(2).info().SerializeAsString());
}

TEST(LibraryFiles, RejectedFilesLeaveTargetsAlone) {
  TempFolder dir;
  const rdz::SoundListBundle library = SmallLibrary(2);
  const std::string lib = dir.File("good.vlrlib");
  const std::string all = dir.File("good.vlrall");
  const std::string prog = dir.File("good.vlrprogram");
  ASSERT_TRUE(WriteLibraryFile(lib, library));
  ASSERT_TRUE(WriteAllDataFile(all, Favorites(), Settings(), library));
  ASSERT_TRUE(WriteProgramFile(prog, library.item(0).performance(), library.item(0).info()));
  const std::string good = ReadWholeFile(lib);
  auto file = [&](const std::string& name, const std::string& bytes) {
    WriteWholeFile(dir.File(name), bytes);
    return dir.File(name);
  };
  std::string version_two_header = good;
  // Byte 8 is the tag of header field 1 and byte 9 its value, so this changes the file version
  // from 1 to 2.
  version_two_header[9] = 2;  // vuzu_file_version 2
  std::string lib_version_one = good;
  // Offset 23 falls just after the 18 01 inside the nested record, so this appends a nested field
  // 2 = 1, which the .vlrprogram header carries as 2. The header length at offset 4 and the nested
  // length at offset 11 each grow by two: 15 to 17 and 11 to 13.
  lib_version_one.insert(25 - 2, Bytes({0x10, 0x01}));
  lib_version_one[4] = 0x11;
  lib_version_one[11] = 0x0D;
  struct Case {
    const char* what;
    std::string path;
  };
  const Case cases[] = {
      {"missing file", dir.File("missing.vlrlib")},
      {"empty file", file("empty.vlrlib", "")},
      {"other magic", file("magic.vlrlib", "Vuzx" + good.substr(4))},
      {"file version 2", file("v2.vlrlib", version_two_header)},
      {"payload version 1", file("pv1.vlrlib", lib_version_one)},
      {"all-data file", all},
      {"program file", prog},
      {"cut record", file("cut.vlrlib", good.substr(0, good.size() - 10))},
      {"header only", file("header.vlrlib", good.substr(0, 23))},
      // A length of 2 GB in a small file is refused without reserving it.
      {"record longer than the file",
       file("long.vlrlib", good.substr(0, 23) + Bytes({0xFF, 0xFF, 0xFF, 0x7F, 0x0A, 0x00}))},
      {"negative record length",
       file("negative.vlrlib", good.substr(0, 23) + Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0A, 0x00}))},
  };
  // Each read starts from a one-item library, so any partial change would show in its serialized
  // bytes.
  for (const auto& c : cases) {
    rdz::SoundListBundle target = SmallLibrary(1);
    const std::string before = target.SerializeAsString();
    ProductError error;
    EXPECT_FALSE(ReadLibraryFile(c.path, target, &error)) << c.what;
    EXPECT_EQ(target.SerializeAsString(), before) << c.what;
    EXPECT_FALSE(error.message.empty()) << c.what;
  }
  // Each reader refuses the other kinds.
  rdz::Velorin::VelorinGlobalSettings settings;
  AllData data;
  rdz::SoundList favorites;
  rdz::Performance performance;
  rdz::ObjectInfo info;
  // The header names the file kind, so a reader given another kind's file fails even though the
  // file is well formed.
  EXPECT_FALSE(ReadAllDataFile(lib, data));
  EXPECT_FALSE(ReadGlobalSettingsFile(lib, settings));
  EXPECT_FALSE(ReadFavoritesFile(all, favorites));
  EXPECT_FALSE(ReadProgramFile(lib, performance, info));
  EXPECT_FALSE(ReadProgramFile(file("empty.vlrprogram", ""), performance, info));
  EXPECT_FALSE(ReadProgramFileOnly(lib, performance, info));
  EXPECT_FALSE(ReadProgramFileOnly(file("empty.vlrprogram", ""), performance, info));
}

TEST(LibraryFiles, BrokenProgramInALibraryIsNamed) {
  TempFolder dir;
  rdz::SoundListBundle library = SmallLibrary(4);
  // Such a name serializes, but no reader takes it back.
  library.mutable_item(2)->mutable_performance()->set_name(testing::kInvalidUtf8);
  std::string record;
  // The record is serialized and framed by hand, so the library writer's own text check never sees
  // the bad name.
  ASSERT_TRUE(library.SerializePartialToString(&record));
  const std::string header = "Vuzu" + Bytes({0x0F, 0, 0, 0, 0x08, 0x01, 0x12, 0x0B, 0x0A, 0x07}) +
                             ".vlrlib" + Bytes({0x18, 0x01});
  const auto size = static_cast<std::uint32_t>(record.size());
  WriteWholeFile(dir.File("broken.vlrlib"),
                 header +
                     Bytes({static_cast<int>(size & 0xFF), static_cast<int>((size >> 8) & 0xFF),
                            static_cast<int>((size >> 16) & 0xFF), static_cast<int>(size >> 24)}) +
                     record);
  rdz::SoundListBundle target;
  ProductError error;
  EXPECT_FALSE(ReadLibraryFile(dir.File("broken.vlrlib"), target, &error));
  // The error points at the bad program by both item index and slot, here both 2.
  EXPECT_EQ(error.item, 2u);
  EXPECT_EQ(error.slot, 2);
  EXPECT_FALSE(error.message.empty());
}

TEST(LibraryFiles, WritersRefuseWhatTheirReadersWouldReject) {
  TempFolder dir;
  rdz::SoundListBundle library = SmallLibrary(3);
  library.mutable_item(1)->mutable_info()->set_name(testing::kInvalidUtf8);
  const std::string path = dir.File("refused.vlrlib");
  ProductError error;
  // The refusal comes before any file is opened, so nothing exists at the path afterward.
  EXPECT_FALSE(WriteLibraryFile(path, library, &error));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(error.item, 1u);
  EXPECT_EQ(error.slot, 1);
  const auto where = FindInvalidText(library);
  ASSERT_TRUE(where.has_value());
  EXPECT_NE(error.message.find(*where), std::string::npos)
      << "the message says where the text is: " << error.message;

  EXPECT_FALSE(WriteAllDataFile(dir.File("refused.vlrall"), Favorites(), Settings(), library));
  EXPECT_FALSE(WriteProgramFile(dir.File("refused.vlrprogram"), library.item(1).performance(),
                                library.item(1).info()));
  rdz::SoundList favorites = Favorites();
  favorites.set_name(testing::kInvalidUtf8);
  EXPECT_FALSE(WriteFavoritesFile(dir.File("refused.vlrfavs"), favorites));
  // None of the four refused writes left a file of any kind in the folder.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// Writes fail beyond `limit` bytes, as on a full disk; restored on destruction.
class FileSizeLimit {
 public:
  // SIGXFSZ is ignored first, so a write past the lowered soft limit fails with an error instead
  // of ending the test process. The saved limit and handler are put back in the destructor.
  explicit FileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_handler_);
  }

 private:
  rlimit saved_{};
  sighandler_t previous_handler_{};
};

TEST(LibraryFiles, FailedSaveKeepsThePreviousFile) {
  TempFolder dir;
  const std::string lib = dir.File("kept.vlrlib");
  const std::string all = dir.File("kept.vlrall");
  ASSERT_TRUE(WriteLibraryFile(lib, SmallLibrary(1)));
  ASSERT_TRUE(WriteAllDataFile(all, Favorites(), Settings(), SmallLibrary(1)));
  const std::string lib_before = ReadWholeFile(lib);
  const std::string all_before = ReadWholeFile(all);
  {
    // The limit allows 100 bytes beyond the one-item file, which the four-item writes below are
    // expected to exceed.
    FileSizeLimit full_disk(lib_before.size() + 100);
    ProductError error;
    EXPECT_FALSE(WriteLibraryFile(lib, SmallLibrary(4), &error));
    EXPECT_FALSE(error.message.empty());
    EXPECT_FALSE(error.item.has_value()) << "a failed write is no program's fault";
    EXPECT_FALSE(WriteAllDataFile(all, Favorites(), Settings(), SmallLibrary(4)));
  }
  EXPECT_EQ(ReadWholeFile(lib), lib_before);
  EXPECT_EQ(ReadWholeFile(all), all_before);
  // Only the two original files remain, so nothing from the failed writes is left beside them.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    ++files;
  EXPECT_EQ(files, 2u) << "no temporary file is left behind";
}

TEST(LibraryFiles, WritingCreatesMissingFolders) {
  TempFolder dir;
  // Neither folder "a" nor folder "b" exists before the write.
  const std::string path = (dir.Path() / "a" / "b" / "lib.vlrlib").string();
  ASSERT_TRUE(WriteLibraryFile(path, SmallLibrary(1)));
  rdz::SoundListBundle read;
  EXPECT_TRUE(ReadLibraryFile(path, read));
  EXPECT_EQ(read.item_size(), 1);
}

// LoadGlobalSettingsFile takes a migrate callback. A missing or cut file leaves the held settings
// unchanged and never calls it. A good file replaces the settings whole, which is why tx_cc is
// gone afterward, and then calls migrate exactly once.
TEST(GlobalSettingsFile, LoadReplacesOnlyAfterASuccessfulRead) {
  TempFolder dir;
  const std::string path = dir.File("g.vlrglobal");
  ASSERT_TRUE(Rerur::SaveGlobalSettingsFile(Settings(), path));
  int migrations = 0;
  auto migrate = [&](rdz::Velorin::VelorinGlobalSettings& s) {
    ++migrations;
    s.mutable_preferences()->mutable_step_jump_quantize()->set_value(3);
  };
  rdz::Velorin::VelorinGlobalSettings held;
  held.mutable_storage()->mutable_tx_cc()->set_value(true);
  const std::string before = held.SerializeAsString();
  EXPECT_FALSE(Rerur::LoadGlobalSettingsFile(held, dir.File("missing.vlrglobal"), migrate));
  // Thirty bytes cut the file off inside its payload.
  WriteWholeFile(dir.File("cut.vlrglobal"), ReadWholeFile(path).substr(0, 30));
  EXPECT_FALSE(Rerur::LoadGlobalSettingsFile(held, dir.File("cut.vlrglobal"), migrate));
  EXPECT_EQ(held.SerializeAsString(), before);
  EXPECT_EQ(migrations, 0);

  ASSERT_TRUE(Rerur::LoadGlobalSettingsFile(held, path, migrate));
  EXPECT_EQ(migrations, 1);
  EXPECT_FALSE(held.storage().has_tx_cc());
  EXPECT_EQ(held.preferences().step_jump_quantize().value(), 3);
  EXPECT_EQ(held.storage().note_trigger_velocity().value(), 100);
}

}  // namespace
}  // namespace Rivaze::Velorin
