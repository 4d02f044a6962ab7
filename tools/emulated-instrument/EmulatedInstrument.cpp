/*
 * Implements the Instrument that tests drive. It owns an InstrumentState shared with the server,
 * and an InstrumentServer that exists only while running. Start validates the options, forgets
 * earlier clients and creates the server, remembering the bound port so a later Start returns to
 * it. Stop and Die differ only in how the server shuts down before it is destroyed. Most other
 * methods forward to the state's fault switches, logs, objects, programs and undo manager, taking
 * `clients_mutex` where clients, refusal or the date are read.
 */
#include "EmulatedInstrument.h"

#include <arpa/inet.h>

#include <stdexcept>

#include "InstrumentServer.h"
#include "InstrumentState.h"

namespace Emulator {

namespace {

// Only 127.0.0.0/8, written as a plain dotted address: the instrument
// must never be reachable from another machine.
bool IsLoopbackAddress(const std::string& address) {
  in_addr parsed{};
  if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) return false;
  return (ntohl(parsed.s_addr) >> 24) == 127;
}

}  // namespace

Instrument::Instrument() : Instrument(Options()) {}

// Members initialize in declaration order (`state_` before `options_`), so the state reads
// `options` before it is moved. Reordering those declarations would hand the state a moved-from
// Options.
Instrument::Instrument(Options options)
    : state_(std::make_unique<InstrumentState>(options)), options_(std::move(options)) {
  // The log file opens once at construction, not on each Start.
  if (!options_.log_file.empty()) state_->log.OpenFile(options_.log_file);
}

Instrument::~Instrument() {
  if (server_) Stop();
}

void Instrument::Start() {
  // All checks run before any state changes, so a rejected Start leaves the clients and the
  // remembered port as they were.
  if (server_) throw std::logic_error("the emulated instrument is already running");
  if (!IsLoopbackAddress(options_.address)) {
    throw std::invalid_argument(
        "the emulated instrument binds only to a loopback address "
        "(127.x.x.x), not \"" +
        options_.address + "\"");
  }
  if (options_.serving_threads < 1) {
    throw std::invalid_argument("the emulated instrument needs a thread to serve requests");
  }
  // A restart comes back on the ports the clients know, waiting a little
  // for the previous run's sockets to let go of them.
  const bool restart = bound_port_ != 0;
  // `bound_port_` is nonzero only after a successful Start. For example, the first Start with port
  // 0 lets the server pick a port P; a later Start reuses P and passes 3000 as the wait, while the
  // first passes 0.
  const std::uint16_t port = restart ? bound_port_ : options_.port;
  {
    // A restarted instrument has met none of the clients it had before.
    std::lock_guard lock(state_->clients_mutex);
    // Cleared before the server exists, so no request of the new run sees a client from the old
    // one.
    state_->clients.clear();
  }
  server_ =
      std::make_unique<InstrumentServer>(*state_, options_.address, port, options_.ping_interval_ms,
                                         restart ? 3000 : 0, options_.serving_threads);
  // Assigned only after the server was built. If its constructor throws, `server_` stays null and
  // the old port is kept.
  bound_port_ = server_->RequestPort();
}

void Instrument::Stop() {
  // Stop and Die do nothing when not running. Resetting after Quit or Die is what makes IsRunning
  // false.
  if (!server_) return;
  server_->Quit();
  server_.reset();
}

void Instrument::Die() {
  if (!server_) return;
  server_->Die();
  server_.reset();
}

bool Instrument::IsRunning() const { return server_ != nullptr; }

std::uint16_t Instrument::RequestPort() const { return bound_port_; }

std::uint16_t Instrument::NotificationPort() const {
  // For example, a bound port 5000 gives 5001; before the first Start both ports are 0.
  return bound_port_ == 0 ? 0 : static_cast<std::uint16_t>(bound_port_ + 1);
}

void Instrument::FailNthExport(int n) { state_->faults.export_fault.ArmFailure(n); }

void Instrument::DelayNthExport(int n, int delay_ms) {
  state_->faults.export_fault.ArmDelay(n, delay_ms);
}

void Instrument::FailNthImport(int n) { state_->faults.import_fault.ArmFailure(n); }

void Instrument::DelayNthImport(int n, int delay_ms) {
  state_->faults.import_fault.ArmDelay(n, delay_ms);
}

void Instrument::SetPinging(bool on) { state_->faults.pinging = on; }

void Instrument::SendServerQuitting() { state_->publisher.PublishQuitting(); }

void Instrument::SetQuitting(bool on) { state_->faults.quitting = on; }

void Instrument::SetAnswerGarbage(bool on) { state_->faults.answer_garbage = on; }

void Instrument::SetMethodFailing(const std::string& service_dot_method, bool failing) {
  state_->faults.failing_methods.Set(service_dot_method, failing);
}

void Instrument::SetValueRefused(const std::string& path, bool refused) {
  state_->faults.refused_values.Set(path, refused);
}

bool Instrument::SetObjectHidden(const std::string& path, bool hidden) {
  return state_->objects.SetHidden(path, hidden);
}

void Instrument::SetRefusingClients(bool refusing, const std::string& reason) {
  std::lock_guard lock(state_->clients_mutex);
  // An empty reason still sets the optional, so refusing with no reason still refuses.
  if (refusing) {
    state_->refusal = reason;
  } else {
    state_->refusal.reset();
  }
}

void Instrument::SetSynthRunning(bool running) {
  // `exchange` returns the old value, so setting the same state twice publishes nothing the second
  // time. Id 1 addresses the server itself.
  if (state_->synth_running.exchange(running) == running) return;
  RiraDarazireZirarir::ServerPublishMessage message;
  message.set_object_id(1);
  message.mutable_synth_running_changed()->set_running(running);
  state_->publisher.Publish(message);
}

std::vector<std::string> Instrument::RequestLog() const { return state_->log.Lines(); }

int Instrument::CountRequests(const std::string& service_dot_method) const {
  return state_->log.Count(service_dot_method);
}

// Clears both the request log and the event log.
void Instrument::ClearLog() {
  state_->log.Clear();
  state_->events.Clear();
}

std::vector<std::string> Instrument::EventLog() const { return state_->events.Lines(); }

std::vector<std::string> Instrument::ProgramBuffers() const { return state_->programs.Buffers(); }

std::int64_t Instrument::RowIdOfSlot(int slot) const { return state_->programs.RowIdOfSlot(slot); }

RiraDarazireZirarir::SoundList Instrument::Favorites() const { return state_->objects.Favorites(); }

void Instrument::ForceFavorites(const RiraDarazireZirarir::SoundList& list) {
  state_->objects.ForceFavorites(list);
}

std::optional<RiraDarazireZirarir::Value> Instrument::ObjectValue(
    const std::string& path, const std::string& parameter) const {
  RiraDarazireZirarir::ObjectPath where;
  where.set_path(parameter.empty() ? path : path + "|" + parameter);
  RiraDarazireZirarir::Value value;
  if (state_->objects.GetValue(where, value) != RiraDarazireZirarir::RESULT_OK) return std::nullopt;
  return value;
}

bool Instrument::SetObjectValue(const std::string& path, const RiraDarazireZirarir::Value& value) {
  RiraDarazireZirarir::ObjectPath where;
  where.set_path(path);
  // Goes straight to the object store, so a path marked refused through SetValueRefused is still
  // changed here.
  return state_->objects.SetValue(where, value) == RiraDarazireZirarir::RESULT_OK;
}

std::optional<DateTime> Instrument::LastDateTime() const {
  std::lock_guard lock(state_->clients_mutex);
  // `date_time` is read under `clients_mutex`.
  return state_->date_time;
}

int Instrument::ConnectedClients() const {
  std::lock_guard lock(state_->clients_mutex);
  return static_cast<int>(state_->clients.size());
}

bool Instrument::QuitRequested() const { return state_->quit_requested; }

}  // namespace Emulator
