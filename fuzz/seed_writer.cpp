// Writes the seed inputs of every fuzz target with the project's own
// writers, one folder per target under the folder given: the fuzzers start
// from files as the librarian makes them.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "API/Message/ObjectMessages.pb.h"
#include "Dx7DumpBuilder.h"
#include "products/AllDataFile.h"
#include "products/InitialPrograms.h"
#include "products/LibraryFiles.h"
#include "products/ProductCodes.h"
#include "products/ProgramImage.h"
#include "products/SlotUuid.h"
#include "products/TransferBuffers.h"
#include "storage/DataFileContainer.h"
#include "support/AppcastText.h"
#include "support/RepeatedText.h"
#include "zmqrpc/proto/zmqrpc.pb.h"

namespace rdz = RiraDarazireZirarir;
namespace fs = std::filesystem;
using namespace Rivaze::Velorin;
using Rivaze::testing::Repeated;

namespace {

bool failed = false;

void Check(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "seed-writer: cannot write %s\n", what.c_str());
  failed = true;
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  Check(static_cast<bool>(out), path.string());
}

rdz::SoundListBundle Library(int count) {
  rdz::SoundListBundle bundle;
  for (int i = 0; i < count; ++i) {
    auto& item = *bundle.add_item();
    Check(ReadProgramImageFromBuffer(std::string(InitProgramImage()), kProgramPayloadType,
                                     *item.mutable_performance(), *item.mutable_info()),
          "the INIT program");
    item.mutable_info()->set_uuid(SlotUuidBytes(MakeSlotUuid(i)));
    item.mutable_info()->set_index_in_collection(static_cast<unsigned>(i));
    item.mutable_info()->set_name("Program " + std::to_string(i + 1));
  }
  return bundle;
}

rdz::SoundList Favorites() {
  rdz::SoundList list;
  for (int i = 0; i < kFavoriteCount; ++i)
    list.add_item()->set_uuid(SlotUuidBytes(MakeSlotUuid(i)));
  return list;
}

rdz::Velorin::VelorinGlobalSettings Settings() {
  rdz::Velorin::VelorinGlobalSettings settings;
  settings.mutable_storage()->mutable_note_trigger_velocity()->set_value(100);
  settings.mutable_storage()->mutable_rx_cc()->set_value(true);
  settings.mutable_preferences()->mutable_master_tune_cents()->set_value(-12.5f);
  return settings;
}

// Frames of one length-prefixed (one byte) frame each, the RPC targets' input.
std::string Frames(const std::vector<std::string>& frames) {
  std::string input;
  for (const auto& frame : frames) {
    input += static_cast<char>(frame.size());
    input += frame;
  }
  return input;
}

// Preferences files: one as the program writes it, one an editor saved with
// a byte-order mark, and files crafted to hide their nesting from a reader
// that is not a real XML parser, about 90 KB each: a quoted string wherever
// one can stand, declarations, entities and a value that reads as XML.
void WriteSettingsSeeds(const fs::path& folder) {
  const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";
  const std::string written =
      header +
      "  <VALUE name=\"ListTextHeight\" val=\"30\"/>\n"
      "  <VALUE name=\"LastUsedLibraryFile\" val=\"/home/u/Rock &amp; Roll/&#1046;.vlrlib\"/>\n"
      "  <VALUE name=\"LastUsedGlobalFile\" val=\"file:///home/u/caf%E9.vlrglobal\"/>\n"
      "  <VALUE name=\"MainWindow\" val=\"120 140 1200 800\"/>\n"
      "  <VALUE name=\"TableLayout\">\n"
      "    <TABLELAYOUT sortedCol=\"1\" sortForwards=\"1\">\n"
      "      <COLUMN id=\"1\" visible=\"1\" width=\"80\"/>\n"
      "    </TABLELAYOUT>\n"
      "  </VALUE>\n"
      "</PROPERTIES>\n";
  WriteBytes(folder / "written.preferences", written);
  WriteBytes(folder / "byte-order-mark.preferences", "\xEF\xBB\xBF" + written);
  const std::string deep = Repeated("<a>", 30000);
  const struct {
    const char* name;
    std::string content;
  } crafted[] = {
      {"quote-in-closing-tag", header + "<X></X \"" + deep},
      {"apostrophe-in-closing-tag", header + "<X></X '" + deep},
      {"quote-in-start-tag", header + "<X \"" + deep},
      {"quote-in-text", header + "\"" + deep},
      {"quote-in-comment", header + "<!-- \" -->" + deep},
      {"quote-in-instruction", header + "<?x \"?>" + deep},
      {"quote-in-cdata", header + "<![CDATA[\"]]>" + deep},
      {"quote-in-declaration", "<!DOCTYPE PROPERTIES \"\n<PROPERTIES>" + deep},
      {"declaration-left-open", "<!DOCTYPE PROPERTIES [ >" + header.substr(40) + deep},
      {"entities",
       "<!DOCTYPE PROPERTIES [<!ENTITY a \"<V><V><V></V></V></V>\">]>\n<PROPERTIES>"
       "<VALUE name=\"A\">&a;</VALUE></PROPERTIES>"},
      {"deep-value", header + "<VALUE name=\"TableLayout\" val=\" " + Repeated("&lt;a&gt;", 10000) +
                         "\"/></PROPERTIES>"},
  };
  for (const auto& file : crafted)
    WriteBytes(folder / (std::string(file.name) + ".preferences"), file.content);
}

// Update feeds: one that offers a version, and crafted ones as above.
void WriteFeedSeeds(const fs::path& folder) {
  const std::string item = Rivaze::testing::AppcastItem("rerur Sound Librarian", "Linux",
                                                        Rivaze::testing::AppcastEnclosure("1.4.0"));
  WriteBytes(folder / "offer.xml", Rivaze::testing::Appcast(item));
  const std::string deep = Repeated("<a>", 30000);
  WriteBytes(folder / "deep.xml", Rivaze::testing::Appcast(item + deep));
  WriteBytes(folder / "quote-in-closing-tag.xml", "<rss><channel></channel \">" + deep);
  WriteBytes(folder / "entities.xml",
             "<!DOCTYPE rss [<!ENTITY e \"" + item + "\">]>" + Rivaze::testing::Appcast("&e;"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];
  for (const char* target : {"program_file", "library_file", "all_data_file", "global_file",
                             "favorites_file", "container", "dx7_dump", "transfer_buffers",
                             "rpc_client", "rpc_server", "settings_file", "update_feed"}) {
    fs::create_directories(root / target);
  }
  const rdz::SoundListBundle library = Library(2);
  const auto& program = library.item(0);

  Check(WriteProgramFile((root / "program_file/program.vlrprogram").string(), program.performance(),
                         program.info()),
        "a program file");
  WriteBytes(root / "program_file/transfer-buffer", std::string(InitProgramImage()));
  Check(WriteLibraryFile((root / "library_file/library.vlrlib").string(), library),
        "a library file");
  Check(WriteAllDataFile((root / "all_data_file/all.vlrall").string(), Favorites(), Settings(),
                         library),
        "an all-data file");
  std::string older;
  Check(Rivaze::WriteContainerFileToBuffer(&older, library, kAllDataFileType, kListFileVersion,
                                           nullptr),
        "an older all-data file");
  WriteBytes(root / "all_data_file/older.vlrall", older);
  Check(WriteGlobalSettingsFile((root / "global_file/settings.vlrglobal").string(), Settings()),
        "a global settings file");
  Check(WriteFavoritesFile((root / "favorites_file/favorites.vlrfavs").string(), Favorites()),
        "a favorites file");

  fs::copy_file(root / "program_file/program.vlrprogram", root / "container/program.vlrprogram");
  WriteBytes(root / "container/transfer-buffer", std::string(Dx7TemplateImage()));
  fs::copy_file(root / "library_file/library.vlrlib", root / "container/library.vlrlib");

  const auto dump = testing::BuildBulkDump(testing::NumberedVoices());
  WriteBytes(root / "dx7_dump/voices.syx", std::string(dump.begin(), dump.end()));

  std::vector<std::string> buffers;
  Check(BundleToBuffers(library, buffers).empty(), "transfer buffers");
  WriteBytes(root / "transfer_buffers/two-programs", buffers[0] + "\xF0\x0D" + buffers[1]);

  // The client target: a flag byte (odd: the envelope comes first), then the
  // frames the peer answers with. The server target: the frames a caller sends.
  zmqrpc::rpc_response_header failure;
  failure.set_status(zmqrpc::rpc_response_header::APPLICATION_ERROR);
  failure.set_application_error(2);
  failure.set_error("bad");
  rdz::GetDeepDigestResponse digests;
  digests.add_digest();
  WriteBytes(root / "rpc_client/response", "\x01" + Frames({"", digests.SerializeAsString()}));
  WriteBytes(root / "rpc_client/error", "\x01" + Frames({failure.SerializeAsString()}));
  zmqrpc::rpc_request_header header;
  header.set_service("ObjectService");
  header.set_method("GetDeepDigest");
  rdz::GetDeepDigestRequest request;
  request.mutable_object_path()->set_path("Program");
  WriteBytes(root / "rpc_server/request",
             Frames({"", "id", header.SerializeAsString(), request.SerializeAsString()}));
  WriteSettingsSeeds(root / "settings_file");
  WriteFeedSeeds(root / "update_feed");
  return failed ? 1 : 0;
}
