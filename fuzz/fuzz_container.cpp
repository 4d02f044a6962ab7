// The data-file container: its readers on any file, and the rewrite of the
// ObjectInfo record, which must keep every byte before that record or
// refuse.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Bank/Performance.pb.h"
#include "FuzzFile.h"
#include "storage/DataFileContainer.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A private folder for the rewrite, which replaces its file through a
// temporary one beside it; removed when the run ends.
class Folder {
 public:
  Folder() {
    char name[] = "/tmp/container-fuzz-XXXXXX";
    if (::mkdtemp(name) == nullptr) std::abort();
    path_ = name;
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Rivaze::fuzz::MemoryFile file;
  const std::string path = file.Hold(data, size);
  RiraDarazireZirarir::Performance performance;
  RiraDarazireZirarir::ObjectInfo info;
  Rivaze::ReadContainerFile(path, performance, "Performance", 2, &info);
  Rivaze::ReadContainerFile(path, performance, ".vlrprogram", 2, nullptr);
  std::string type;
  Rivaze::ReadContainerPayloadType(path, &type);
  Rivaze::ReadContainerObjectInfo(path, info, &type);
  const std::string input(reinterpret_cast<const char*>(data), size);
  Rivaze::ReadContainerFileFromBuffer(input, performance, "Performance", 2, &info);

  static const Folder folder;
  const std::string target = folder.Path() + "/rewritten";
  {
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(input.data(), static_cast<std::streamsize>(input.size()));
  }
  RiraDarazireZirarir::ObjectInfo replacement;
  replacement.set_name("rewritten");
  if (!Rivaze::RewriteContainerObjectInfo(target, replacement)) {
    if (ReadAll(target) != input) Rivaze::fuzz::Broken("a refused rewrite changed the file");
    return 0;
  }
  RiraDarazireZirarir::ObjectInfo read;
  if (!Rivaze::ReadContainerObjectInfo(target, read) || read.name() != "rewritten") {
    Rivaze::fuzz::Broken("a rewritten ObjectInfo does not read back");
  }
  const std::string after = ReadAll(target);
  const std::string record = replacement.SerializeAsString();
  const std::size_t kept = after.size() - record.size() - 4;
  if (after.size() < record.size() + 4 || input.compare(0, kept, after, 0, kept) != 0) {
    Rivaze::fuzz::Broken("a rewrite changed the bytes before the ObjectInfo record");
  }
  // What it replaced was one whole record that ended the file.
  if (input.size() < kept + 4) Rivaze::fuzz::Broken("a rewrite grew a file with no old record");
  std::uint32_t length = 0;
  for (int i = 3; i >= 0; --i) {
    length = (length << 8) | static_cast<std::uint8_t>(input[kept + static_cast<std::size_t>(i)]);
  }
  if (length != input.size() - kept - 4) {
    Rivaze::fuzz::Broken("a rewrite dropped bytes that were not the old ObjectInfo record");
  }
  return 0;
}
