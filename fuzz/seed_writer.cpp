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
#include "shell/KeptSettings.h"
#include "storage/DataFileContainer.h"
#include "support/AppcastText.h"
#include "support/RepeatedText.h"
#include "zmqrpc/proto/zmqrpc.pb.h"

namespace rdz = RiraDarazireZirarir;
namespace fs = std::filesystem;
using namespace Rivaze::Velorin;
using Rivaze::testing::Repeated;

namespace {

// Set by any failed Check and never cleared. main turns it into exit status 1, so one seed that
// cannot be written does not stop the others.
bool failed = false;

// Reports and records rather than aborting, so every seed is still attempted and each failure is
// named on stderr.
void Check(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "seed-writer: cannot write %s\n", what.c_str());
  failed = true;
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream state after the write covers both a file that would not open and a short write. The
  // path names the seed in the report.
  Check(static_cast<bool>(out), path.string());
}

// Each item parses the INIT program image and is then renamed by slot. For example, i = 0 gets the
// uuid of slot 0, index 0 and the name "Program 1".
rdz::SoundListBundle Library(int count) {
  rdz::SoundListBundle bundle;
  for (int i = 0; i < count; ++i) {
    auto& item = *bundle.add_item();
    Check(ReadProgramImageFromBuffer(std::string(InitProgramImage()), kProgramPayloadType,
                                     *item.mutable_performance(), *item.mutable_info()),
          "the INIT program");
    // The uuid comes from the slot index, so Favorites, which uses the same MakeSlotUuid(i),
    // points at these items.
    item.mutable_info()->set_uuid(SlotUuidBytes(MakeSlotUuid(i)));
    item.mutable_info()->set_index_in_collection(static_cast<unsigned>(i));
    item.mutable_info()->set_name("Program " + std::to_string(i + 1));
  }
  return bundle;
}

rdz::SoundList Favorites() {
  rdz::SoundList list;
  // Each favorite carries only a uuid: kFavoriteCount entries for slots 0 upward, the first of
  // them matching the items Library makes.
  for (int i = 0; i < kFavoriteCount; ++i)
    list.add_item()->set_uuid(SlotUuidBytes(MakeSlotUuid(i)));
  return list;
}

rdz::Velorin::VelorinGlobalSettings Settings() {
  rdz::Velorin::VelorinGlobalSettings settings;
  // Three storage and preference values, including a negative fractional tune, so the seed carries
  // wrapped values of different kinds.
  settings.mutable_storage()->mutable_note_trigger_velocity()->set_value(100);
  settings.mutable_storage()->mutable_rx_cc()->set_value(true);
  settings.mutable_preferences()->mutable_master_tune_cents()->set_value(-12.5f);
  return settings;
}

// Frames of one length-prefixed (one byte) frame each, the RPC targets' input.
std::string Frames(const std::vector<std::string>& frames) {
  std::string input;
  for (const auto& frame : frames) {
    // The one-byte prefix SplitFrames reads, so every frame must stay under 256 bytes. For
    // example, "id" becomes "\x02id".
    input += static_cast<char>(frame.size());
    input += frame;
  }
  return input;
}

// ASCII text as UTF-16, little-endian, behind its byte-order mark.
std::string Utf16LittleEndian(const std::string& ascii) {
  // The bytes FF FE are the little-endian byte-order mark.
  std::string text = "\xFF\xFE";
  for (const char c : ascii) {
    // Each ASCII byte is followed by a zero byte, so "A" becomes 41 00. Input beyond ASCII would
    // not come out as UTF-16.
    text += c;
    text += '\0';
  }
  return text;
}

// Preferences files, each a few hundred bytes at most: one as the program
// writes it, one as a user or an editor may leave it, and one for each way a
// file or a value may hold what the program does not keep, a step past the
// limit where there is one.
void WriteSettingsSeeds(const fs::path& folder) {
  const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n";
  const std::string footer = "</PROPERTIES>\n";
  const std::string own =
      "<VALUE name=\"ListTextHeight\" val=\"30\"/>\n"
      "<VALUE name=\"LastUsedLibraryFile\" val=\"/home/u/Rock &amp; Roll/&#1046;.vlrlib\"/>\n"
      "<VALUE name=\"LastUsedGlobalFile\" val=\"file:///home/u/caf%E9.vlrglobal\"/>\n"
      "<VALUE name=\"MainWindow\" val=\"120 140 1200 800\"/>\n"
      "<VALUE name=\"TableLayout\"><TABLELAYOUT sortedCol=\"1\" sortForwards=\"1\">"
      "<COLUMN id=\"1\" visible=\"1\" width=\"80\"/></TABLELAYOUT></VALUE>\n";
  // Passes the hand-written text through the program's own keeper. The seed is what KeepSettingsOf
  // writes, not the text above, and it is written only when the keeper accepts it.
  const auto kept = Rivaze::Common::KeepSettingsOf(header + own + footer);
  Check(kept.has_value(), "the program's own settings");
  if (kept)
    WriteBytes(
        folder / "written.preferences",
        std::string(static_cast<const char*>(kept->written.getData()), kept->written.getSize()));
  // Pastes val in unescaped, so callers pass it already escaped, as the &lt; forms below are.
  const auto value = [](const std::string& name, const std::string& val) {
    return "<VALUE name=\"" + name + "\" val=\"" + val + "\"/>";
  };
  const auto deepElement = [](int depth) {
    // Nesting depth as given. For example, deepElement(2) is "<V><V></V></V>".
    return Repeated("<V>", depth) + Repeated("</V>", depth);
  };
  // Attribute names past the others' share, and most of it in a value
  // before the program's own layout.
  std::string names;
  // Sixty-five empty attributes a0 to a64, used twice in the many-names file: once on a junk
  // element and once inside a value.
  for (int i = 0; i < 65; ++i) names += " a" + std::to_string(i) + "=\"\"";
  std::string mostNames;
  // Sixty attributes with value "1", placed in a value ahead of the program's own entries.
  for (int i = 0; i < 60; ++i) mostNames += " a" + std::to_string(i) + "=\"1\"";
  const struct {
    const char* name;
    std::string content;
  } files[] = {
      {"by-hand", "\xEF\xBB\xBF" + header + own + footer},
      {"comment-before-root", "<?xml version=\"1.0\"?><!--" + std::string(200, 'c') + "-->" +
                                  "<PROPERTIES>" + own + footer},
      {"text-beside-elements",
       header + value("A", "&lt;a&gt;x&lt;b/&gt;&lt;/a&gt;") + own + footer},
      {"long-reference", header + value("A", "x&#x000000041;y") + own + footer},
      {"not-xml-value", header + value("A", "&lt;3 you") + own + footer},
      {"deep-element", header + "<VALUE name=\"A\">" + deepElement(9) + "</VALUE>" + own + footer},
      {"deep-value",
       header + value("A", Repeated("&lt;V&gt;", 9) + Repeated("&lt;/V&gt;", 9)) + own + footer},
      {"many-names",
       header + "<junk" + names + "/><VALUE name=\"A\"><E" + names + "/></VALUE>" + own + footer},
      {"twice", header + value("A", "1") + value("A", "&lt;a/&gt;") + own + footer},
      {"entities",
       "<!DOCTYPE PROPERTIES [<!ENTITY a \"<V><V/></V>\">]>\n<PROPERTIES>"
       "<VALUE name=\"A\">&a;</VALUE></PROPERTIES>"},
      {"instruction-before-text", "<PROPERTIES><?x?>y" + own + "</PROPERTIES>"},
      {"latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><PROPERTIES>" +
                      value("A", "caf\xE9") + "</PROPERTIES>"},
      {"utf-16", Utf16LittleEndian("<PROPERTIES>" + value("A", "1") + "</PROPERTIES>")},
      {"declaration-in-value",
       header +
           value("A",
                 "&lt;?xml version=&quot;1.0&quot; encoding=&quot;ISO-8859-1&quot;?&gt;"
                 "&lt;a b=&quot;\xC3\xA9&quot;/&gt;") +
           own + footer},
      {"names-before-layout",
       header + "<VALUE name=\"Mine\"><m" + mostNames + "/></VALUE>" + own + footer},
  };
  // Each entry becomes <name>.preferences in the settings_file folder.
  for (const auto& file : files)
    WriteBytes(folder / (std::string(file.name) + ".preferences"), file.content);
}

// Update feeds: one that offers a version, and small ones for what the scan
// refuses or steps over.
void WriteFeedSeeds(const fs::path& folder) {
  using Rivaze::testing::Appcast;
  using Rivaze::testing::AppcastEnclosure;
  using Rivaze::testing::AppcastItem;
  const std::string app = "rerur Sound Librarian";
  // Offers 1.4.0 on Linux under the same application name the update-feed target scans for. That
  // target passes 1.3.0, so this is a newer version.
  const std::string item = AppcastItem(app, "Linux", AppcastEnclosure("1.4.0"));
  const struct {
    const char* name;
    std::string content;
  } feeds[] = {
      {"offer", Appcast(item)},
      {"other-items", Appcast(AppcastItem(app, "Windows", AppcastEnclosure("9.0")) +
                              AppcastItem("Other", "Linux", AppcastEnclosure("9.0")) + item)},
      {"marked-up-title",
       Appcast("<item><title><b>rerur</b> Sound Librarian</title><category>Linux</category>" +
               AppcastEnclosure("1.4.0") + "</item>")},
      {"entities", "<!DOCTYPE rss [<!ENTITY e \"" + item + "\">]>" + Appcast("&e;")},
      {"instruction-before-text", Appcast("<?x?>y" + item)},
      {"http-link",
       Appcast(AppcastItem(app, "Linux", AppcastEnclosure("1.4.0", "http://x.test/a")))},
  };
  // Each feed becomes <name>.xml in the update_feed folder.
  for (const auto& feed : feeds)
    WriteBytes(folder / (std::string(feed.name) + ".xml"), feed.content);
}

}  // namespace

int main(int argc, char** argv) {
  // Exit status 2 marks a usage error, apart from status 1 for a seed that failed.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];
  // One folder per fuzz target, named as the targets are.
  for (const char* target : {"program_file", "library_file", "all_data_file", "global_file",
                             "favorites_file", "container", "dx7_dump", "transfer_buffers",
                             "rpc_client", "rpc_server", "settings_file", "update_feed"}) {
    fs::create_directories(root / target);
  }
  // Two programs, so the library, all-data and transfer-buffer seeds hold more than one item. Item
  // 0 alone is the program seed.
  const rdz::SoundListBundle library = Library(2);
  const auto& program = library.item(0);

  Check(WriteProgramFile((root / "program_file/program.vlrprogram").string(), program.performance(),
                         program.info()),
        "a program file");
  // The raw INIT image without a container, the form in which a program arrives from the
  // instrument.
  WriteBytes(root / "program_file/transfer-buffer", std::string(InitProgramImage()));
  Check(WriteLibraryFile((root / "library_file/library.vlrlib").string(), library),
        "a library file");
  Check(WriteAllDataFile((root / "all_data_file/all.vlrall").string(), Favorites(), Settings(),
                         library),
        "an all-data file");
  std::string older;
  // The older all-data layout: the library alone, in a container of the all-data type at the list
  // version, with no ObjectInfo record.
  Check(Rivaze::WriteContainerFileToBuffer(&older, library, kAllDataFileType, kListFileVersion,
                                           nullptr),
        "an older all-data file");
  WriteBytes(root / "all_data_file/older.vlrall", older);
  Check(WriteGlobalSettingsFile((root / "global_file/settings.vlrglobal").string(), Settings()),
        "a global settings file");
  Check(WriteFavoritesFile((root / "favorites_file/favorites.vlrfavs").string(), Favorites()),
        "a favorites file");

  // With the default options, std::filesystem::copy_file throws if the destination exists, so this
  // expects a fresh seed folder.
  fs::copy_file(root / "program_file/program.vlrprogram", root / "container/program.vlrprogram");
  // A second bare image beside the containers, so the container target also starts from bytes that
  // have no container framing.
  WriteBytes(root / "container/transfer-buffer", std::string(Dx7TemplateImage()));
  fs::copy_file(root / "library_file/library.vlrlib", root / "container/library.vlrlib");

  const auto dump = testing::BuildBulkDump(testing::NumberedVoices());
  // A complete bulk dump built from numbered voices, for the file reader in the dx7_dump target.
  WriteBytes(root / "dx7_dump/voices.syx", std::string(dump.begin(), dump.end()));

  std::vector<std::string> buffers;
  // BundleToBuffers returns its failures, so an empty result means both programs became buffers.
  // buffers[0] and buffers[1] rely on that.
  Check(BundleToBuffers(library, buffers).empty(), "transfer buffers");
  // Joined by the same "\xF0\x0D" pair the transfer_buffers target splits on, so that target sees
  // exactly these two buffers.
  WriteBytes(root / "transfer_buffers/two-programs", buffers[0] + "\xF0\x0D" + buffers[1]);

  // The client target: a flag byte (odd: the envelope comes first), then the
  // frames the peer answers with. The server target: the frames a caller sends.
  zmqrpc::rpc_response_header failure;
  // An application error header with a code and text, so the client seed covers the failure answer
  // as well as a success.
  failure.set_status(zmqrpc::rpc_response_header::APPLICATION_ERROR);
  failure.set_application_error(2);
  failure.set_error("bad");
  rdz::GetDeepDigestResponse digests;
  digests.add_digest();
  // The leading byte is odd, so the client target puts the envelope first. Then come an empty
  // frame and a response holding one digest.
  WriteBytes(root / "rpc_client/response", "\x01" + Frames({"", digests.SerializeAsString()}));
  WriteBytes(root / "rpc_client/error", "\x01" + Frames({failure.SerializeAsString()}));
  zmqrpc::rpc_request_header header;
  header.set_service("ObjectService");
  header.set_method("GetDeepDigest");
  rdz::GetDeepDigestRequest request;
  request.mutable_object_path()->set_path("Program");
  // The same frame shape the server target sends for its own sync request, here for GetDeepDigest
  // with an object path.
  WriteBytes(root / "rpc_server/request",
             Frames({"", "id", header.SerializeAsString(), request.SerializeAsString()}));
  WriteSettingsSeeds(root / "settings_file");
  WriteFeedSeeds(root / "update_feed");
  // Status 1 if any Check failed, so a build step can tell when the seeds are incomplete.
  return failed ? 1 : 0;
}
