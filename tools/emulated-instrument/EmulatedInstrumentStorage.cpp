/*
 * Gives tests direct access to the instrument's storage, calibration data and counters, and arms
 * the file-read faults that ReadFile consumes.
 */
#include "EmulatedInstrument.h"
#include "InstrumentState.h"

namespace Emulator {

InMemoryFileSystem& Instrument::Files() { return state_->files; }

std::string Instrument::CalibrationData() const {
  // Returns a copy made under the same mutex that the service handlers use.
  std::lock_guard<std::mutex> lock(state_->calibration_mutex);
  return state_->calibration_data;
}

int Instrument::PathCheckOverrides() const { return state_->path_check_overrides.load(); }

int Instrument::LastChangeType() const { return state_->last_change_type.load(); }

// Arms the switch that ReadFile consults once per request.
void Instrument::FailNthFileRead(int n) { state_->faults.file_read_fault.ArmFailure(n); }

void Instrument::DelayNthFileRead(int n, int delay_ms) {
  state_->faults.file_read_fault.ArmDelay(n, delay_ms);
}

void Instrument::SetFileReadAnswer(ReadAnswer answer) { state_->faults.read_answer = answer; }

int Instrument::OpenViews() const { return static_cast<int>(state_->views.Ids().size()); }

}  // namespace Emulator
