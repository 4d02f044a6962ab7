#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>

namespace Emulator {

// What to do with one request of a kind that can be made to fail or wait.
struct FaultAction {
  bool fail = false;
  int delay_ms = 0;
};

// A one-shot fault on the Nth request of one kind, counted from the moment
// the fault was armed.
class CountedFault {
 public:
  void ArmFailure(int n);
  void ArmDelay(int n, int delay_ms);
  // Called once per request of the kind; says what to do with it.
  FaultAction Next();

 private:
  std::mutex mutex_;
  int fail_countdown_ = 0;
  int delay_countdown_ = 0;
  int delay_ms_ = 0;
};

// Methods ("Service.Method") that answer with RESULT_GENERIC_FAILURE.
class FailingMethods {
 public:
  void Set(const std::string& method, bool failing);
  bool Contains(const std::string& method) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string> methods_;
};

// How file reads are answered: as asked, or breaking the rules a client
// must not trust the instrument to keep.
enum class ReadAnswer { kAsAsked, kEmpty, kTooLong };

// Every way the instrument can be made to misbehave.
struct FaultSwitches {
  CountedFault export_fault;
  CountedFault import_fault;
  CountedFault file_read_fault;
  std::atomic<ReadAnswer> read_answer{ReadAnswer::kAsAsked};
  FailingMethods failing_methods;
  // Paths of the objects whose SetValue is answered RESULT_GENERIC_FAILURE,
  // as an instrument refuses a setting it cannot take.
  FailingMethods refused_values;
  std::atomic<bool> pinging{true};
  // Shutting down: server_quitting goes out in place of every ping and as
  // soon as a client says Add.
  std::atomic<bool> quitting{false};
  std::atomic<bool> answer_garbage{false};
};

}  // namespace Emulator
