// The program as a user meets it, on a private X server beside the emulated
// instrument (announced on loopback; run under tests/dnssd/with-private-avahi):
//
// StartUpToConnectedWindow: from starting the program to its window shown
// and the instrument connected (the handshake logged up to SetDateTime);
// StartUpToWindow: to the window shown; BareWindowStartUp: a bare framework
// window program built the same way, to its window shown.
// StartUpWithSettingsFile: to the window shown with each of a set of
// preferences files up to the size the program reads, against
// StartUpWithoutSettingsFile.
// ReceiveAllThroughTheProgram: from the click on RECEIVE ALL to the table
// showing the received programs, pixel for pixel (a new library of INIT
// programs before each);
// ReceiveAllThroughTheClient: the same requests through the client library
// alone, against the same instrument. The two take turns over repetitions.
// MemoryOverCycles: the program's resident memory with 500 programs
// received, and after 20 cycles of Receive All and Send All (counters).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "SettingsFiles.h"
#include "WindowPixels.h"
#include "XSession.h"
#include "client/ConnectResult.h"
#include "client/STGClient.h"
#include "model/SoundLibraryBase.h"
#include "support/CommandWithDeadline.h"
#include "support/RatioReporter.h"
#include "support/SlotUuids.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Rivaze::testing::ChildProcess;
using Rivaze::testing::ReadLines;
using Rivaze::testing::RunShellWithDeadline;
using Rivaze::testing::WaitUntil;
using Rivaze::testing::XSession;
namespace fs = std::filesystem;

constexpr int kSlots = 500;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The screen, the instrument and a fresh home, shared by every benchmark.
struct Stage {
  std::string folder = (fs::temp_directory_path() / "librarian-session-bench").string();
  std::unique_ptr<XSession> x;
  std::unique_ptr<ChildProcess> instrument;
  int port = 0;

  Stage() {
    fs::remove_all(folder);
    fs::create_directories(Home() + "/.config/VUZU/rerur");
    fs::create_directories(folder + "/run");
    fs::permissions(folder + "/run", fs::perms::owner_all);
    WriteOwnPreferences();
    x = std::make_unique<XSession>(96, 1920, 1200, folder + "/xvfb.out");
    instrument = std::make_unique<ChildProcess>(
        std::vector<std::string>{EMULATED_INSTRUMENT, "--port", "0", "--log", Log(), "--publish"},
        folder + "/instrument.out");
    WaitUntil([&] { return Published(); }, 20s);
    for (const auto& line : ReadLines(folder + "/instrument.out"))
      if (line.rfind("listening 127.0.0.1:", 0) == 0)
        port = std::stoi(line.substr(std::string("listening 127.0.0.1:").size()));
  }

  bool Published() const {
    for (const auto& line : ReadLines(folder + "/instrument.out"))
      if (line.rfind("published", 0) == 0) return true;
    return false;
  }
  std::string Home() const { return folder + "/home"; }
  std::string Preferences() const {
    return Home() + "/.config/VUZU/rerur/rerur Sound Librarian.preferences";
  }
  // No update check, no question after connecting, no confirmation before
  // a send: the benchmarks choose the transfers themselves.
  void WriteOwnPreferences() const {
    std::ofstream(Preferences(), std::ios::trunc)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>"
           "<VALUE name=\"EnableAutomaticVersionCheck\" val=\"0\"/>"
           "<VALUE name=\"AutomaticallyRead\" val=\"0\"/>"
           "<VALUE name=\"WarnBeforeWriting\" val=\"0\"/></PROPERTIES>\n";
    fs::remove(Preferences() + ".bak");
  }
  std::string Log() const { return folder + "/requests.log"; }
  int Count(const std::string& method) const {
    int count = 0;
    for (const auto& line : ReadLines(Log())) count += line == method ? 1 : 0;
    return count;
  }

  std::unique_ptr<ChildProcess> Start(const std::string& program) const {
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{program}, folder + "/program.out",
        std::map<std::string, std::string>{{"HOME", Home()},
                                           {"XDG_CONFIG_HOME", Home() + "/.config"},
                                           {"XDG_DATA_HOME", Home() + "/.local/share"},
                                           {"XDG_RUNTIME_DIR", folder + "/run"},
                                           {"DISPLAY", x->Display()},
                                           {"LANG", "en_US.UTF-8"}});
  }

  std::string VisibleWindow(const ChildProcess& process, const std::string& name) const {
    const auto found =
        RunShellWithDeadline("DISPLAY=" + x->Display() + " xdotool search --all --pid " +
                                 std::to_string(process.Pid()) + " --onlyvisible --name '" + name +
                                 "' 2>/dev/null",
                             30s)
            .output;
    return found.substr(0, found.find('\n'));
  }
};

Stage& TheStage() {
  static Stage stage;
  return stage;
}

// Starts `program` and times it until `ready` holds; stops it untimed.
// `before` runs untimed before each start.
void TimeStartUp(benchmark::State& state, const std::string& program,
                 const std::function<bool(const ChildProcess&)>& ready,
                 const std::function<void()>& before = {}) {
  auto& stage = TheStage();
  for (auto _ : state) {
    if (before) before();
    const auto start = Clock::now();
    auto process = stage.Start(program);
    if (!WaitUntil([&] { return ready(*process); }, 60s, 5ms)) {
      state.SkipWithError("not ready within a minute");
      return;
    }
    state.SetIterationTime(Seconds(Clock::now() - start));
    process->Stop();
  }
}

void StartUpToConnectedWindow(benchmark::State& state) {
  auto& stage = TheStage();
  TimeStartUp(state, LIBRARIAN_PROGRAM, [&, before = -1](const ChildProcess& p) mutable {
    const int connected = stage.Count("ClientService.SetDateTime");
    if (before < 0) before = connected;
    return connected > before && !stage.VisibleWindow(p, "^rerur Sound Librarian").empty();
  });
}
BENCHMARK(StartUpToConnectedWindow)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void StartUpToWindow(benchmark::State& state) {
  auto& stage = TheStage();
  TimeStartUp(state, LIBRARIAN_PROGRAM, [&](const ChildProcess& p) {
    return !stage.VisibleWindow(p, "^rerur Sound Librarian").empty();
  });
}
BENCHMARK(StartUpToWindow)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// To the window shown, with a preferences file up to the size the program
// reads in place (as found before each start), against a start with none.
// Both start with the same settings in force: the files hold the defaults
// of the switches.
void StartUpWithSettingsFile(benchmark::State& state) {
  auto& stage = TheStage();
  static const auto files = librarian::bench::SettingsFilesUpToTheLimit();
  const auto& file = files.at(static_cast<std::size_t>(state.range(0)));
  state.SetLabel(file.name + ", " + std::to_string(file.bytes.size()) + " bytes");
  TimeStartUp(
      state, LIBRARIAN_PROGRAM,
      [&](const ChildProcess& p) {
        return !stage.VisibleWindow(p, "^rerur Sound Librarian").empty();
      },
      [&] {
        std::ofstream(stage.Preferences(), std::ios::binary | std::ios::trunc) << file.bytes;
        fs::remove(stage.Preferences() + ".bak");
      });
  stage.WriteOwnPreferences();
}
BENCHMARK(StartUpWithSettingsFile)
    ->DenseRange(0, 5)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

void StartUpWithoutSettingsFile(benchmark::State& state) {
  auto& stage = TheStage();
  TimeStartUp(
      state, LIBRARIAN_PROGRAM,
      [&](const ChildProcess& p) {
        return !stage.VisibleWindow(p, "^rerur Sound Librarian").empty();
      },
      [&] { fs::remove(stage.Preferences()); });
  stage.WriteOwnPreferences();
}
BENCHMARK(StartUpWithoutSettingsFile)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

void BareWindowStartUp(benchmark::State& state) {
  auto& stage = TheStage();
  TimeStartUp(state, BARE_WINDOW_PROGRAM, [&](const ChildProcess& p) {
    return !stage.VisibleWindow(p, "^bare window$").empty();
  });
}
BENCHMARK(BareWindowStartUp)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The running, connected program and what is done to it through its buttons.
struct RunningProgram {
  Stage& stage = TheStage();
  std::unique_ptr<ChildProcess> process;
  std::string window;
  std::unique_ptr<Rivaze::testing::WindowPixels> pixels;
  // The table's first rows, looked at every millisecond while the program
  // works: so small that the looking takes no time from the program.
  std::unique_ptr<Rivaze::testing::WindowPixels> firstRows;
  // The table, and its first rows, as the last receive left them: every
  // receive after the first ends when the first rows show this again (the
  // window is painted at once) and the whole table does too.
  std::string received;
  std::string receivedFirstRows;
  bool ok = false;

  RunningProgram() {
    const int before = stage.Count("ClientService.SetDateTime");
    process = stage.Start(LIBRARIAN_PROGRAM);
    ok = WaitUntil(
        [&] {
          window = stage.VisibleWindow(*process, "^rerur Sound Librarian");
          return !window.empty() && stage.Count("ClientService.SetDateTime") > before;
        },
        60s);
    std::this_thread::sleep_for(1s);  // the window made again as it settles
    window = stage.VisibleWindow(*process, "^rerur Sound Librarian");
    // The program table's rows, below its header and left of the inspector:
    // the overlay covers them during a transfer, and the received programs
    // show there.
    pixels = std::make_unique<Rivaze::testing::WindowPixels>(
        stage.x->Display(), window, Rivaze::testing::WindowPixels::Area{0, 112, 590, 370});
    firstRows = std::make_unique<Rivaze::testing::WindowPixels>(
        stage.x->Display(), window, Rivaze::testing::WindowPixels::Area{0, 112, 590, 40});
    ok = ok && pixels->Ok() && firstRows->Ok();
  }

  // The table once it has shown the same for `quiet`, and when it last
  // changed before that.
  std::pair<std::string, Clock::time_point> Settled(Clock::duration quiet = 300ms) const {
    std::string last(pixels->Read());
    auto since = Clock::now();
    while (Clock::now() - since < quiet) {
      std::this_thread::sleep_for(2ms);
      const auto now = Clock::now();
      if (const auto shown = pixels->Read(); shown != last) {
        last.assign(shown);
        since = now;
      }
    }
    return {last, since};
  }

  // Clicks one of the header's buttons, at fixed places from the window's
  // top left corner, and returns when the click went out: a button acts on
  // its release. The pointer rests on the button and holds it down first,
  // so what that draws comes before the clock.
  Clock::time_point PressButton(int dx, int dy) const {
    pixels->MoveTo(dx, dy);
    std::this_thread::sleep_for(100ms);
    pixels->Press();
    std::this_thread::sleep_for(50ms);
    const auto start = Clock::now();
    pixels->ReleaseAndMoveBy(-40, -40);
    return start;
  }

  long ResidentKiB() const {
    for (const auto& line : ReadLines("/proc/" + std::to_string(process->Pid()) + "/status"))
      if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
  }

  // Receive All Programs, timed from the click to the first moment the
  // table shows the received programs as the previous receive left it (the
  // first receive, having nothing to compare with, to the last change
  // before the table settled). -1 when the programs did not all come.
  double ReceiveAll() {
    const int before = stage.Count("SoundLibraryService.ExportToBuffer");
    const auto start = PressButton(355, 76);
    const auto all = [&] {
      return stage.Count("SoundLibraryService.ExportToBuffer") >= before + kSlots;
    };
    Clock::time_point end;
    if (received.empty()) {
      WaitUntil(all, 120s, 10ms);
      std::tie(received, end) = Settled();
      receivedFirstRows = firstRows->Read();
    } else {
      const auto limit = start + 120s;
      while (firstRows->Read() != receivedFirstRows && Clock::now() < limit)
        std::this_thread::sleep_for(1ms);
      end = Clock::now();
      // A picture that matched too early would change again.
      if (!WaitUntil(all, 10s, 10ms) || Settled().first != received) return -1;
    }
    return all() ? Seconds(end - start) : -1;
  }

  // Send All Programs.
  bool SendAll() {
    const int before = stage.Count("SoundLibraryService.ImportFromBuffer");
    PressButton(355, 52);
    const auto all = [&] {
      return stage.Count("SoundLibraryService.ImportFromBuffer") >= before + kSlots;
    };
    WaitUntil(all, 120s, 10ms);
    Settled();
    return all();
  }

  // A new library of INIT programs, so the next receive changes the table.
  void NewLibrary() const {
    stage.x->Key(window, "ctrl+n");
    Settled();
  }
};

void ReceiveAllThroughTheProgram(benchmark::State& state) {
  RunningProgram program;
  if (!program.ok) return state.SkipWithError("the program did not connect");
  // Untimed: the picture every timed receive must end with.
  program.NewLibrary();
  if (program.ReceiveAll() < 0) return state.SkipWithError("the programs were not received");
  for (auto _ : state) {
    program.NewLibrary();
    const double seconds = program.ReceiveAll();
    if (seconds < 0) return state.SkipWithError("the programs were not received");
    state.SetIterationTime(seconds);
  }
  state.counters["rss_MiB"] = static_cast<double>(program.ResidentKiB()) / 1024.0;
}
BENCHMARK(ReceiveAllThroughTheProgram)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

void ReceiveAllThroughTheClient(benchmark::State& state) {
  Rivaze::STGClient client;
  client.request_time_limit_ms = 5000;
  client.long_request_time_limit_ms = 5000;
  if (client.Connect("bench", "1", "127.0.0.1", static_cast<std::uint32_t>(TheStage().port), "") !=
      Rivaze::ConnectResult::kConnected)
    return state.SkipWithError("no connection");
  auto library = client.GetSoundLibrary();
  const std::vector<Poco::UUID> uuids = librarian::bench::SlotUuids(kSlots);
  std::vector<std::int64_t> rows;
  std::vector<std::string> buffers;
  for (auto _ : state) {
    if (!library->GetRowIdsForUuids(uuids, rows) ||
        !library->ExportToBuffersInBatches(rows, false, 1, buffers))
      return state.SkipWithError("receive failed");
  }
  library.reset();
  client.Disconnect();
}
BENCHMARK(ReceiveAllThroughTheClient)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

void MemoryOverCycles(benchmark::State& state) {
  RunningProgram program;
  if (!program.ok) return state.SkipWithError("the program did not connect");
  if (program.ReceiveAll() < 0) return state.SkipWithError("the programs were not received");
  const long received = program.ResidentKiB();
  for (auto _ : state) {
    for (int cycle = 0; cycle < 20; ++cycle) {
      if (program.ReceiveAll() < 0 || !program.SendAll())
        return state.SkipWithError("a cycle failed");
    }
  }
  const long cycled = program.ResidentKiB();
  state.counters["rss_500_MiB"] = static_cast<double>(received) / 1024.0;
  state.counters["rss_after_20_cycles_MiB"] = static_cast<double>(cycled) / 1024.0;
  state.counters["growth_MiB"] = static_cast<double>(cycled - received) / 1024.0;
}
BENCHMARK(MemoryOverCycles)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  // The program's repetitions and the bare client's take turns, so a shared
  // machine that gets busier or quieter meanwhile weighs on both alike. A
  // flag given on the command line still wins.
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  librarian::bench::RatioReporter reporter(
      {{"ReceiveAllThroughTheProgram", "ReceiveAllThroughTheClient"},
       {"StartUpToConnectedWindow", "BareWindowStartUp"},
       {"StartUpToWindow", "BareWindowStartUp"},
       {"StartUpWithSettingsFile", "StartUpWithoutSettingsFile"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
