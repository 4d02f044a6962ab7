// Reading and writing a ".vlrlib" of 500 programs, beside the bare protobuf
// work on the same bundle: the file code's cost is the difference.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Database/SoundList.pb.h"
#include "products/InitialPrograms.h"
#include "products/LibraryFiles.h"
#include "products/ProductCodes.h"
#include "products/ProgramImage.h"
#include "products/SlotUuid.h"
#include "support/RatioReporter.h"

namespace {

namespace rdz = RiraDarazireZirarir;
using namespace Rivaze::Velorin;

const rdz::SoundListBundle& Library() {
  static const rdz::SoundListBundle library = [] {
    rdz::SoundListBundle bundle;
    for (int i = 0; i < kProgramSlotCount; ++i) {
      auto& item = *bundle.add_item();
      ReadProgramImageFromBuffer(std::string(InitProgramImage()), kProgramPayloadType,
                                 *item.mutable_performance(), *item.mutable_info());
      item.mutable_info()->set_uuid(SlotUuidBytes(MakeSlotUuid(i)));
      item.mutable_info()->set_index_in_collection(static_cast<unsigned>(i));
      item.mutable_info()->set_name("Program " + std::to_string(i + 1));
    }
    for (int i = 0; i < kFavoriteCount; ++i) {
      bundle.mutable_sound_list()->add_item()->set_uuid(SlotUuidBytes(MakeSlotUuid(i)));
    }
    return bundle;
  }();
  return library;
}

std::string BenchPath() {
  return (std::filesystem::temp_directory_path() /
          ("products-bench-" + std::to_string(::getpid()) + ".vlrlib"))
      .string();
}

// The headline pair: a save and a load of the library, against the bare
// protobuf work on the same bundle.
void BM_LibraryFileWriteAndRead(benchmark::State& state) {
  const rdz::SoundListBundle& library = Library();
  const std::string path = BenchPath();
  for (auto _ : state) {
    if (!WriteLibraryFile(path, library)) state.SkipWithError("write failed");
    rdz::SoundListBundle read;
    if (!ReadLibraryFile(path, read)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(read);
  }
  std::filesystem::remove(path);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(library.ByteSizeLong()));
}

void BM_BareSerializeAndParse(benchmark::State& state) {
  const rdz::SoundListBundle& library = Library();
  std::string buffer(library.ByteSizeLong(), '\0');
  for (auto _ : state) {
    library.SerializeToArray(buffer.data(), static_cast<int>(buffer.size()));
    rdz::SoundListBundle read;
    if (!read.ParseFromArray(buffer.data(), static_cast<int>(buffer.size()))) {
      state.SkipWithError("parse failed");
    }
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(library.ByteSizeLong()));
}

// The two halves apart: a save includes the text check and the durable
// replace of the file (temporary file, sync, rename).
void BM_LibraryFileWrite(benchmark::State& state) {
  const std::string path = BenchPath();
  for (auto _ : state) {
    if (!WriteLibraryFile(path, Library())) state.SkipWithError("write failed");
  }
  std::filesystem::remove(path);
}

void BM_BareSerialize(benchmark::State& state) {
  std::string buffer(Library().ByteSizeLong(), '\0');
  for (auto _ : state) {
    Library().SerializeToArray(buffer.data(), static_cast<int>(buffer.size()));
    benchmark::DoNotOptimize(buffer);
  }
}

// What the disk alone costs: the bare serialization written to a file and
// synced, with none of the container, the text check or the safe replace.
void BM_BareSerializeWriteAndSync(benchmark::State& state) {
  const std::string path = BenchPath();
  std::string buffer(Library().ByteSizeLong(), '\0');
  for (auto _ : state) {
    Library().SerializeToArray(buffer.data(), static_cast<int>(buffer.size()));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 ||
        ::write(fd, buffer.data(), buffer.size()) != static_cast<ssize_t>(buffer.size()) ||
        ::fsync(fd) != 0) {
      state.SkipWithError("bare write failed");
    }
    if (fd >= 0) ::close(fd);
  }
  std::filesystem::remove(path);
}

void BM_LibraryFileRead(benchmark::State& state) {
  const std::string path = BenchPath();
  WriteLibraryFile(path, Library());
  for (auto _ : state) {
    rdz::SoundListBundle read;
    if (!ReadLibraryFile(path, read)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(read);
  }
  std::filesystem::remove(path);
}

void BM_BareParse(benchmark::State& state) {
  const std::string buffer = Library().SerializeAsString();
  for (auto _ : state) {
    rdz::SoundListBundle read;
    read.ParseFromArray(buffer.data(), static_cast<int>(buffer.size()));
    benchmark::DoNotOptimize(read);
  }
}

BENCHMARK(BM_LibraryFileWriteAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSerializeAndParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryFileWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSerialize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSerializeWriteAndSync)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryFileRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Each measured benchmark as a multiple of its baseline from this run.
  return librarian::bench::RunWithRatios(
      argc, argv,
      {{"BM_LibraryFileWriteAndRead", "BM_BareSerializeAndParse"},
       {"BM_LibraryFileWrite", "BM_BareSerializeWriteAndSync"},
       {"BM_LibraryFileRead", "BM_BareParse"}});
}
