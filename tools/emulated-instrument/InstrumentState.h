#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include <zmq.hpp>

#include "DelayedReplies.h"
#include "EmulatedInstrument.h"
#include "FaultSwitches.h"
#include "InMemoryFileSystem.h"
#include "ObjectTree.h"
#include "ProgramStore.h"
#include "Publisher.h"
#include "RequestLog.h"
#include "SoundDatabaseViews.h"
#include "UndoHistory.h"

namespace Emulator {

// What the instrument's services share: its identity, its data, its
// notification socket, its log and its fault switches. It outlives every
// Start and Stop, so the data survives a restart.
struct InstrumentState {
  explicit InstrumentState(const Instrument::Options& options);

  // What IdentifyServer reports.
  const std::string api_name;
  const std::int32_t api_version;
  const std::string product_code;
  const std::string firmware_version;
  zmq::context_t context{1};
  Publisher publisher{context};
  RequestLog log;
  // The notes and MIDI messages played, one line each.
  RequestLog events;
  FaultSwitches faults;
  ProgramStore programs;
  ObjectTree objects;
  DelayedReplies delayed;
  InMemoryFileSystem files;
  SoundDatabaseViews views;
  // Requests that asked to skip the path-safety checks.
  std::atomic<int> path_check_overrides{0};
  // The change type the last creation of children or copy from the
  // database carried; -1 before any.
  std::atomic<int> last_change_type{-1};
  std::mutex calibration_mutex;
  std::string calibration_data = "factory calibration";
  UndoHistory undo{publisher};
  std::atomic<bool> quit_requested{false};
  std::atomic<bool> synth_running{true};

  std::mutex clients_mutex;
  std::set<std::int32_t> clients;
  std::int32_t next_client_id = 1;
  // While set, Add refuses every client with this reason.
  std::optional<std::string> refusal;
  std::optional<DateTime> date_time;

  // Held while a checkpoint is drawn, answered and published.
  std::mutex checkpoint_mutex;
  std::uint32_t next_checkpoint = 1;
};

}  // namespace Emulator
