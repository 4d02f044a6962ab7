// What moving all 500 programs through the client costs over a bare ZeroMQ
// exchange of the same request and response bytes, on loopback.
//
// ReceiveAll / SendAll: the client against the emulated instrument, as the
// main window uses it (one GetRowIdsForUuids, then 500 requests of batch 1).
// BareReceiveAll / BareSendAll: one DEALER sends the same request bytes and a
// ROUTER answers with the same response bytes, on its own thread.
#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include <zmq.hpp>

#include "API/Message/SoundLibraryMessages.pb.h"
#include "EmulatedInstrument.h"
#include "client/ConnectResult.h"
#include "client/STGClient.h"
#include "model/SoundLibraryBase.h"
#include "model/UuidConversions.h"
#include "products/SlotUuid.h"
#include "support/RatioReporter.h"
#include "support/SlotUuids.h"

namespace {

namespace rdz = RiraDarazireZirarir;
using Rivaze::SoundLibraryBase;

constexpr int kSlots = 500;

// The 501 request and response payloads of one Receive All, or the 500 of
// one Send All, as the emulated instrument answers them.
struct Exchange {
  std::vector<std::string> requests;
  std::vector<std::string> responses;
};

Exchange ReceiveAllBytes(const Emulator::Instrument& instrument) {
  Exchange exchange;
  rdz::GetRowIdsForUuidsRequest rows;
  rdz::GetRowIdsForUuidsResponse rowsAnswer;
  for (const Poco::UUID& uuid : librarian::bench::SlotUuids(kSlots))
    Rivaze::UuidToBytes(uuid, *rows.add_uuid());
  for (int slot = 0; slot < kSlots; ++slot) rowsAnswer.add_row_id(instrument.RowIdOfSlot(slot));
  exchange.requests.push_back(rows.SerializeAsString());
  exchange.responses.push_back(rowsAnswer.SerializeAsString());
  const std::vector<std::string> buffers = instrument.ProgramBuffers();
  for (int slot = 0; slot < kSlots; ++slot) {
    rdz::ExportToBufferRequest request;
    request.add_row_id(instrument.RowIdOfSlot(slot));
    rdz::ExportToBufferResponse response;
    response.add_buffer(buffers[static_cast<std::size_t>(slot)]);
    exchange.requests.push_back(request.SerializeAsString());
    exchange.responses.push_back(response.SerializeAsString());
  }
  return exchange;
}

Exchange SendAllBytes(const Emulator::Instrument& instrument) {
  Exchange exchange;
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
    exchange.requests.push_back(request.SerializeAsString());
    exchange.responses.push_back(response.SerializeAsString());
  }
  return exchange;
}

// A ROUTER on loopback whose thread answers the k-th message it receives with
// responses[k modulo their count]; with `rpc` it frames the answer as the
// transport does.
class BareRouter {
 public:
  BareRouter(std::vector<std::string> responses, bool rpc)
      : responses_(std::move(responses)), router_(context_, zmq::socket_type::router) {
    router_.set(zmq::sockopt::linger, 0);
    router_.bind("tcp://127.0.0.1:*");
    endpoint_ = router_.get(zmq::sockopt::last_endpoint);
    thread_ = std::thread([this, rpc] { Serve(rpc); });
  }
  ~BareRouter() {
    stop_ = true;
    thread_.join();
  }
  zmq::context_t& context() { return context_; }
  const std::string& endpoint() const { return endpoint_; }
  void Reset() { next_ = 0; }

 private:
  void Serve(bool rpc) {
    zmq::pollitem_t item{router_.handle(), 0, ZMQ_POLLIN, 0};
    std::vector<zmq::message_t> message;
    while (!stop_) {
      if (zmq::poll(&item, 1, std::chrono::milliseconds(50)) == 0) continue;
      message.clear();
      do {
        (void)router_.recv(message.emplace_back());
      } while (router_.get(zmq::sockopt::rcvmore));
      const std::string& answer = responses_[next_++ % responses_.size()];
      // Transport frames: identity, delimiter, event id, header, payload;
      // the answer carries an empty (OK) header.
      if (rpc) {
        if (message.size() != 5) continue;
        message[3].rebuild();
      }
      message.back().rebuild(answer.data(), answer.size());
      for (std::size_t i = 0; i < message.size(); ++i) {
        router_.send(message[i],
                     i + 1 < message.size() ? zmq::send_flags::sndmore : zmq::send_flags::none);
      }
    }
  }

  std::vector<std::string> responses_;
  std::atomic<std::size_t> next_{0};
  zmq::context_t context_;
  zmq::socket_t router_;
  std::string endpoint_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void RunBare(benchmark::State& state, const Exchange& exchange) {
  BareRouter router(exchange.responses, false);
  zmq::socket_t dealer(router.context(), zmq::socket_type::dealer);
  dealer.set(zmq::sockopt::linger, 0);
  dealer.connect(router.endpoint());
  zmq::message_t reply;
  std::size_t bytes = 0;
  for (auto _ : state) {
    router.Reset();
    for (const std::string& request : exchange.requests) {
      dealer.send(zmq::buffer(request));
      (void)dealer.recv(reply);
      bytes += reply.size();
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

void ReceiveThrough(benchmark::State& state, SoundLibraryBase& library) {
  const std::vector<Poco::UUID> uuids = librarian::bench::SlotUuids(kSlots);
  std::vector<std::int64_t> rows;
  std::vector<std::string> buffers;
  for (auto _ : state) {
    if (!library.GetRowIdsForUuids(uuids, rows) ||
        !library.ExportToBuffersInBatches(rows, false, 1, buffers)) {
      state.SkipWithError("receive failed");
      return;
    }
  }
  if (buffers.size() != kSlots) state.SkipWithError("buffers lost");
}

void SendThrough(benchmark::State& state, SoundLibraryBase& library,
                 const std::vector<std::string>& buffers) {
  for (auto _ : state) {
    SoundLibraryBase::ImportResult result;
    if (!library.ImportFromBuffersInBatches(buffers, {}, 1, result)) {
      state.SkipWithError("send failed");
      return;
    }
  }
}

Emulator::Instrument& SharedInstrument() {
  static Emulator::Instrument* instrument = [] {
    auto* made = new Emulator::Instrument();
    made->Start();
    return made;
  }();
  return *instrument;
}

void ReceiveAll(benchmark::State& state) {
  ConnectedClient connected(SharedInstrument().RequestPort());
  if (!connected.ok) return state.SkipWithError("no connection");
  ReceiveThrough(state, *connected.library);
}
BENCHMARK(ReceiveAll)->UseRealTime()->Unit(benchmark::kMillisecond);

void SendAll(benchmark::State& state) {
  ConnectedClient connected(SharedInstrument().RequestPort());
  if (!connected.ok) return state.SkipWithError("no connection");
  SendThrough(state, *connected.library, SharedInstrument().ProgramBuffers());
}
BENCHMARK(SendAll)->UseRealTime()->Unit(benchmark::kMillisecond);

void BareReceiveAll(benchmark::State& state) {
  static const Exchange exchange = ReceiveAllBytes(SharedInstrument());
  RunBare(state, exchange);
}
BENCHMARK(BareReceiveAll)->UseRealTime()->Unit(benchmark::kMillisecond);

void BareSendAll(benchmark::State& state) {
  static const Exchange exchange = SendAllBytes(SharedInstrument());
  RunBare(state, exchange);
}
BENCHMARK(BareSendAll)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  librarian::bench::RatioReporter reporter(
      {{"ReceiveAll", "BareReceiveAll"}, {"SendAll", "BareSendAll"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
