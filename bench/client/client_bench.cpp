// What moving all 500 programs costs, each end in a context of its own as in
// two processes, on loopback (support/BarePeers.h):
//
// ReceiveAll / SendAll: the client as the main window uses it (one
// GetRowIdsForUuids, then 500 requests of batch 1) against a bare ROUTER
// that answers from prepared bytes: the client's own cost.
// BareReceiveAll / BareSendAll: a bare DEALER sending the same request frames
// to the same ROUTER: the baseline.
// InstrumentServerReceiveAll / InstrumentServerSendAll: the bare DEALER
// against the emulated instrument, whose answers come from the project's
// own server side and its services: the instrument's cost beside the bare
// ROUTER's.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <zmq.hpp>

#include "API/Message/ClientMessages.pb.h"
#include "API/Message/SoundLibraryMessages.pb.h"
#include "EmulatedInstrument.h"
#include "client/ConnectResult.h"
#include "client/STGClient.h"
#include "model/SoundLibraryBase.h"
#include "model/UuidConversions.h"
#include "products/SlotUuid.h"
#include "support/BarePeers.h"
#include "support/RatioReporter.h"
#include "support/SlotUuids.h"

namespace {

namespace rdz = RiraDarazireZirarir;
using librarian::bench::BareDealer;
using librarian::bench::BareRouter;
using librarian::bench::RequestHeader;
using Rivaze::SoundLibraryBase;

constexpr int kSlots = 500;

// One request as the transport sends it, and the answer the instrument gives.
struct Exchange {
  std::string header;
  std::string request;
  std::string response;
};

Emulator::Instrument& SharedInstrument() {
  static Emulator::Instrument* instrument = [] {
    auto* made = new Emulator::Instrument();
    made->Start();
    return made;
  }();
  return *instrument;
}

// The 501 exchanges of one Receive All, as the emulated instrument answers.
const std::vector<Exchange>& ReceiveAllExchanges() {
  static const std::vector<Exchange> exchanges = [] {
    const Emulator::Instrument& instrument = SharedInstrument();
    std::vector<Exchange> made;
    rdz::GetRowIdsForUuidsRequest rows;
    rdz::GetRowIdsForUuidsResponse rowsAnswer;
    for (const Poco::UUID& uuid : librarian::bench::SlotUuids(kSlots))
      Rivaze::UuidToBytes(uuid, *rows.add_uuid());
    for (int slot = 0; slot < kSlots; ++slot) rowsAnswer.add_row_id(instrument.RowIdOfSlot(slot));
    made.push_back({RequestHeader("SoundLibraryService", "GetRowIdsForUuids"),
                    rows.SerializeAsString(), rowsAnswer.SerializeAsString()});
    const std::vector<std::string> buffers = instrument.ProgramBuffers();
    for (int slot = 0; slot < kSlots; ++slot) {
      rdz::ExportToBufferRequest request;
      request.add_row_id(instrument.RowIdOfSlot(slot));
      request.set_exclude_rating(false);
      rdz::ExportToBufferResponse response;
      response.add_buffer(buffers[static_cast<std::size_t>(slot)]);
      made.push_back({RequestHeader("SoundLibraryService", "ExportToBuffer"),
                      request.SerializeAsString(), response.SerializeAsString()});
    }
    return made;
  }();
  return exchanges;
}

// The 500 exchanges of one Send All.
const std::vector<Exchange>& SendAllExchanges() {
  static const std::vector<Exchange> exchanges = [] {
    const Emulator::Instrument& instrument = SharedInstrument();
    std::vector<Exchange> made;
    const std::vector<std::string> buffers = instrument.ProgramBuffers();
    for (int slot = 0; slot < kSlots; ++slot) {
      rdz::ImportFromBufferRequest request;
      request.add_buffer(buffers[static_cast<std::size_t>(slot)]);
      rdz::ImportFromBufferResponse response;
      response.set_num_records_updated(1);
      rdz::ImportedRecord* record = response.add_imported_record();
      record->set_uuid(Rivaze::Velorin::SlotUuidBytes(Rivaze::Velorin::MakeSlotUuid(slot)));
      record->set_row_id(instrument.RowIdOfSlot(slot));
      record->set_name("INIT");
      record->set_is_updated(true);
      record->set_already_existed(true);
      made.push_back({RequestHeader("SoundLibraryService", "ImportFromBuffer"),
                      request.SerializeAsString(), response.SerializeAsString()});
    }
    return made;
  }();
  return exchanges;
}

// What the prepared ROUTER answers, by request header: the answers of each
// method in turn (the k-th request of a method gets its k-th answer, round
// and round), the handshake's answers, and an empty payload (every field at
// its default) for any other method.
class PreparedAnswers {
 public:
  PreparedAnswers() {
    Rivaze::STGClient probe;
    rdz::ClientIdentifyServerResponse identity;
    identity.set_result(rdz::RESULT_OK);
    identity.set_api_name(probe.GetIdentityText());
    identity.set_api_version(probe.GetExpectedApiVersion());
    Add(RequestHeader("ClientService", "IdentifyServer"), identity.SerializeAsString());
    rdz::ClientAddResponse added;
    added.set_result(rdz::RESULT_OK);
    added.set_client_id(1);
    Add(RequestHeader("ClientService", "Add"), added.SerializeAsString());
    for (const auto* exchanges : {&ReceiveAllExchanges(), &SendAllExchanges()})
      for (const Exchange& exchange : *exchanges) Add(exchange.header, exchange.response);
  }

  // Runs on the router's thread only.
  const std::string& For(const zmq::message_t& header) {
    const auto found = answers_.find(header.to_string());
    if (found == answers_.end()) return none_;
    Turns& turns = found->second;
    const std::string& answer = turns.answers[turns.next];
    turns.next = (turns.next + 1) % turns.answers.size();
    return answer;
  }

 private:
  struct Turns {
    std::vector<std::string> answers;
    std::size_t next = 0;
  };
  void Add(const std::string& header, const std::string& answer) {
    answers_[header].answers.push_back(answer);
  }

  std::map<std::string, Turns> answers_;
  const std::string none_;
};

// The prepared instrument: requests on a port, and a publisher that stays
// quiet on the next one (the client listens there).
class PreparedInstrument {
 public:
  PreparedInstrument() : publisher_(context_, zmq::socket_type::pub) {
    publisher_.set(zmq::sockopt::linger, 0);
    // The system picks the publisher's port; the one below it may be taken.
    for (int attempt = 0; attempt < 32 && !router_; ++attempt) {
      publisher_.bind("tcp://127.0.0.1:*");
      const std::string bound = publisher_.get(zmq::sockopt::last_endpoint);
      const auto port = static_cast<std::uint32_t>(std::stoul(bound.substr(bound.rfind(':') + 1)));
      try {
        router_ = std::make_unique<BareRouter>(
            [this](const zmq::message_t& header, const zmq::message_t&) -> const std::string& {
              return answers_.For(header);
            },
            "tcp://127.0.0.1:" + std::to_string(port - 1));
        port_ = port - 1;
      } catch (const zmq::error_t&) {
        publisher_.unbind(bound);
      }
    }
    if (!router_) throw std::runtime_error("no two free consecutive ports on 127.0.0.1");
  }

  std::uint32_t RequestPort() const { return port_; }
  const std::string& Endpoint() const { return router_->endpoint(); }

 private:
  PreparedAnswers answers_;
  zmq::context_t context_;
  zmq::socket_t publisher_;
  std::uint32_t port_ = 0;
  std::unique_ptr<BareRouter> router_;
};

PreparedInstrument& SharedPreparedInstrument() {
  static PreparedInstrument* instrument = new PreparedInstrument();
  return *instrument;
}

void RunBare(benchmark::State& state, const std::string& endpoint,
             const std::vector<Exchange>& exchanges) {
  BareDealer dealer(endpoint);
  std::int64_t bytes = 0;
  for (auto _ : state) {
    for (const Exchange& exchange : exchanges) {
      const std::int64_t size = dealer.Call(exchange.header, exchange.request);
      if (size < 0) return state.SkipWithError("no answer");
      bytes += size;
    }
  }
  benchmark::DoNotOptimize(bytes);
}

struct ConnectedClient {
  explicit ConnectedClient(std::uint32_t port) {
    client.request_time_limit_ms = 5000;
    client.long_request_time_limit_ms = 5000;
    ok = client.Connect("bench", "1", "127.0.0.1", port, "") == Rivaze::ConnectResult::kConnected;
    library = client.GetSoundLibrary();
  }
  ~ConnectedClient() {
    library.reset();
    client.Disconnect();
  }
  Rivaze::STGClient client;
  std::shared_ptr<SoundLibraryBase> library;
  bool ok = false;
};

void ReceiveAll(benchmark::State& state) {
  ConnectedClient connected(SharedPreparedInstrument().RequestPort());
  if (!connected.ok) return state.SkipWithError("no connection");
  const std::vector<Poco::UUID> uuids = librarian::bench::SlotUuids(kSlots);
  std::vector<std::int64_t> rows;
  std::vector<std::string> buffers;
  for (auto _ : state) {
    if (!connected.library->GetRowIdsForUuids(uuids, rows) ||
        !connected.library->ExportToBuffersInBatches(rows, false, 1, buffers)) {
      return state.SkipWithError("receive failed");
    }
  }
  if (buffers.size() != kSlots) state.SkipWithError("buffers lost");
}
BENCHMARK(ReceiveAll)->UseRealTime()->Unit(benchmark::kMillisecond);

void SendAll(benchmark::State& state) {
  ConnectedClient connected(SharedPreparedInstrument().RequestPort());
  if (!connected.ok) return state.SkipWithError("no connection");
  const std::vector<std::string> buffers = SharedInstrument().ProgramBuffers();
  for (auto _ : state) {
    SoundLibraryBase::ImportResult result;
    if (!connected.library->ImportFromBuffersInBatches(buffers, {}, 1, result)) {
      return state.SkipWithError("send failed");
    }
  }
}
BENCHMARK(SendAll)->UseRealTime()->Unit(benchmark::kMillisecond);

void BareReceiveAll(benchmark::State& state) {
  RunBare(state, SharedPreparedInstrument().Endpoint(), ReceiveAllExchanges());
}
BENCHMARK(BareReceiveAll)->UseRealTime()->Unit(benchmark::kMillisecond);

void BareSendAll(benchmark::State& state) {
  RunBare(state, SharedPreparedInstrument().Endpoint(), SendAllExchanges());
}
BENCHMARK(BareSendAll)->UseRealTime()->Unit(benchmark::kMillisecond);

void InstrumentServerReceiveAll(benchmark::State& state) {
  RunBare(state, "tcp://127.0.0.1:" + std::to_string(SharedInstrument().RequestPort()),
          ReceiveAllExchanges());
}
BENCHMARK(InstrumentServerReceiveAll)->UseRealTime()->Unit(benchmark::kMillisecond);

void InstrumentServerSendAll(benchmark::State& state) {
  RunBare(state, "tcp://127.0.0.1:" + std::to_string(SharedInstrument().RequestPort()),
          SendAllExchanges());
}
BENCHMARK(InstrumentServerSendAll)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Repetitions taking turns, so a shared machine that gets busier or quieter
  // meanwhile weighs on every benchmark alike.
  return librarian::bench::RunWithRatios(
      argc, argv,
      {{"ReceiveAll", "BareReceiveAll"},
       {"SendAll", "BareSendAll"},
       {"InstrumentServerReceiveAll", "BareReceiveAll"},
       {"InstrumentServerSendAll", "BareSendAll"}},
      {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true"});
}
