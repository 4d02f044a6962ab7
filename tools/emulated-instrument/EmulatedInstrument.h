#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "API/Message/ServerMessages.pb.h"
#include "API/Message/UndoStatus.pb.h"
#include "Database/SoundList.pb.h"
#include "Parameter/Value.pb.h"

namespace Emulator {

struct InstrumentState;
class InstrumentServer;
class InMemoryFileSystem;
enum class ReadAnswer;

// The instrument's clock as the last SetDateTime left it (month from 0).
struct DateTime {
  std::uint32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// An instrument in this process: it serves the client's requests on
// 127.0.0.1 (requests on RequestPort(), notifications on RequestPort() + 1),
// pings every client, holds 500 programs, 64 favorites and the objects the
// main window reads and writes, and can be told to misbehave.
class Instrument {
 public:
  struct Options {
    // Only a loopback address is accepted; Start throws for any other.
    std::string address = "127.0.0.1";
    // 0 picks a free pair of consecutive ports.
    std::uint16_t port = 0;
    // Reported by IdentifyServer; three dot-separated numbers on a real one.
    // Before major version 3 the settings objects behave as older firmware's.
    std::string firmware_version = "3.1.2";
    // The rest of the identity, to play an instrument a client must refuse.
    std::string api_name = "Rivaze Development";
    std::int32_t api_version = 1;
    std::string product_code = "w52736";
    std::int32_t ping_interval_ms = 1000;
    // When not empty, every served request is also appended to this file.
    std::string log_file;
    // Threads serving requests. With one, requests are served one at a
    // time in the order they arrived, as the hardware serves them, so the
    // logs show the order on the wire; with more, requests that arrive
    // together may be served in another order.
    int serving_threads = 3;
  };

  Instrument();
  explicit Instrument(Options options);
  // Stops orderly when still running.
  ~Instrument();
  Instrument(const Instrument&) = delete;
  Instrument& operator=(const Instrument&) = delete;

  // Binds both sockets and starts pinging. Throws std::invalid_argument for
  // an address that is not loopback, std::runtime_error when a port cannot
  // be bound and std::logic_error when already running. After Stop or Die
  // it starts again on the same ports, with the programs as they were and
  // no client connected.
  void Start();
  // Publishes server_quitting, then closes everything.
  void Stop();
  // Closes everything at once, without a word to the clients.
  void Die();
  bool IsRunning() const;

  // The request port; notifications go out on the next one. 0 before the
  // first Start.
  std::uint16_t RequestPort() const;
  std::uint16_t NotificationPort() const;

  // Fault switches. N counts the requests of that kind from the call on,
  // 1 being the next one; each switch fires once.
  void FailNthExport(int n);
  void DelayNthExport(int n, int delay_ms);
  void FailNthImport(int n);
  void DelayNthImport(int n, int delay_ms);
  void SetPinging(bool on);
  void SendServerQuitting();
  // While on, the instrument behaves as one shutting down, for good: it
  // announces server_quitting in place of every ping and to every client
  // that says Add, right before answering it, yet keeps serving.
  void SetQuitting(bool on);
  // Answers every request with bytes that parse as no response, and sends
  // an unreadable notification frame beside each ping.
  void SetAnswerGarbage(bool on);
  // Answers every request of that method with RESULT_GENERIC_FAILURE.
  void SetMethodFailing(const std::string& service_dot_method, bool failing);
  // Answers SetValue of the object at `path` with RESULT_GENERIC_FAILURE.
  void SetValueRefused(const std::string& path, bool refused);
  // A hidden object (and what is below it) is not found; false when there
  // is no object at `path`.
  bool SetObjectHidden(const std::string& path, bool hidden);
  // While refusing, Add answers RESULT_GENERIC_FAILURE with the reason.
  void SetRefusingClients(bool refusing, const std::string& reason = {});
  // Whether the sound engine runs: Add reports it, and a change is
  // published as synth_running_changed.
  void SetSynthRunning(bool running);

  // "Service.Method" of every request served, in the order served (the
  // order of arrival with one serving thread).
  std::vector<std::string> RequestLog() const;
  int CountRequests(const std::string& service_dot_method) const;
  // Forgets the requests and the events played.
  void ClearLog();
  // The notes and MIDI messages played, in the order served: "NoteOn 1 60 100",
  // "NoteOff 1 60 0", "RawMidiMessage b0 07 64", each followed by
  // " internal" when the application said it played them itself.
  std::vector<std::string> EventLog() const;

  // State, as a test checks it.
  // The 500 program transfer buffers in slot order.
  std::vector<std::string> ProgramBuffers() const;
  // The database row id of a slot (never equal to the slot number).
  std::int64_t RowIdOfSlot(int slot) const;
  RiraDarazireZirarir::SoundList Favorites() const;
  // Holds `list` as its favorites whatever its length, as an instrument
  // with damaged storage would, and delivers it so.
  void ForceFavorites(const RiraDarazireZirarir::SoundList& list);
  // The value of the object at `path`, or of its child `parameter` when that
  // is not empty; nothing when there is no such object.
  std::optional<RiraDarazireZirarir::Value> ObjectValue(const std::string& path,
                                                        const std::string& parameter = {}) const;
  // Changes a value as the instrument's own panel would, notifying clients.
  bool SetObjectValue(const std::string& path, const RiraDarazireZirarir::Value& value);
  // Sends `message` to the clients as a notification about the object at
  // `path` (its id filled in), whatever it says: a test plays the instrument
  // telling of children added, removed or rearranged, or lying about them.
  // False when there is no such object.
  bool PublishAbout(const std::string& path, RiraDarazireZirarir::ServerPublishMessage message);
  // Sends `message` exactly as given: the object id is the caller's, so a
  // test can speak for a descriptor (its id) or the server itself (id 1).
  void Publish(const RiraDarazireZirarir::ServerPublishMessage& message);

  // The undo manager that every object below the root names: the
  // instrument's own panel opening a transaction, and its status.
  void BeginUndoTransaction(const std::string& name);
  RiraDarazireZirarir::UndoStatus UndoStatus() const;
  static std::int64_t UndoManagerId();
  std::optional<DateTime> LastDateTime() const;
  // Clients that said Add and not yet Remove.
  int ConnectedClients() const;
  // Set once a client asked the instrument to quit.
  bool QuitRequested() const;

  // The instrument's user storage (held in memory), which a test fills and
  // checks directly.
  InMemoryFileSystem& Files();
  std::string CalibrationData() const;
  // Write and delete requests that asked to skip the path-safety checks.
  int PathCheckOverrides() const;
  // What the last CreateChildObject or CopyFromDatabase said of its change;
  // -1 before any.
  int LastChangeType() const;
  // Answers the Nth file read from now with RESULT_FILE_IO_ERROR.
  void FailNthFileRead(int n);
  // Answers the Nth file read from now `delay_ms` late.
  void DelayNthFileRead(int n, int delay_ms);
  // Answers every file read as asked, empty, or one byte longer than asked.
  void SetFileReadAnswer(ReadAnswer answer);
  // Views of the program database that clients made and did not delete.
  int OpenViews() const;

 private:
  std::unique_ptr<InstrumentState> state_;
  std::unique_ptr<InstrumentServer> server_;
  Options options_;
  std::uint16_t bound_port_ = 0;
};

}  // namespace Emulator
