// What the transport costs over a bare ZeroMQ round trip of the same 12 KB,
// each end in a context of its own as in two processes (support/BarePeers.h).
//
// StubCall12KB: a synchronous call through a generated stub to a bare ROUTER
// that answers from prepared bytes: the client half of the transport, the
// half a user waits for.
// ServerCall12KB: a bare DEALER calling the project's own server side: the
// serving half, as the emulated instrument runs it.
// StubCallOwnServer12KB: both halves.
// BareRoundTrip12KB: a bare DEALER and the same bare ROUTER, with the same
// frames: the baseline of all three.
// BareRoundTrip12KBOneContext: the same, DEALER and ROUTER sharing a context
// and so one I/O thread; not a position a client is ever in, shown because
// earlier figures were measured against it.

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ZmqrpcBench/BlobMessages.zmqrpc.h"
#include "support/BarePeers.h"
#include "support/RatioReporter.h"
#include "zmqrpc/application.h"
#include "zmqrpc/server.h"

namespace {

using librarian::bench::BareDealer;
using librarian::bench::BareRouter;

constexpr std::size_t kPayloadBytes = 12 * 1024;

const std::string& Payload() {
  static const std::string bytes = [] {
    zmqrpc_bench::Blob blob;
    blob.set_data(std::string(kPayloadBytes, '\x5A'));
    return blob.SerializeAsString();
  }();
  return bytes;
}

const std::string& Header() {
  static const std::string header = librarian::bench::RequestHeader("BlobService", "Echo");
  return header;
}

// Answers every request with the prepared 12 KB.
BareRouter::Payload PreparedAnswer() {
  return
      [](const zmq::message_t&, const zmq::message_t&) -> const std::string& { return Payload(); };
}

class echo_blobs : public zmqrpc_bench::BlobService {
 public:
  void Echo(const zmqrpc_bench::Blob& request,
            std::unique_ptr<zmqrpc::server_channel> channel) override {
    channel->send(request);
  }
};

void run_stub_calls(benchmark::State& state, const std::string& endpoint) {
  zmqrpc::application client_app(zmqrpc::application::options{});
  zmqrpc_bench::BlobService_Stub stub(client_app.create_rpc_channel(endpoint), true);
  zmqrpc_bench::Blob request;
  request.set_data(std::string(kPayloadBytes, '\x5A'));
  zmqrpc_bench::Blob response;
  stub.Echo(request, &response, 5000);  // connection up before timing

  for (auto _ : state) {
    stub.Echo(request, &response, 5000);
    benchmark::DoNotOptimize(response.data().data());
  }
  if (response.data().size() != kPayloadBytes) state.SkipWithError("lost bytes");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * kPayloadBytes));
}

void run_bare_calls(benchmark::State& state, BareDealer& dealer) {
  dealer.Call(Header(), Payload());  // connection up before timing
  std::int64_t size = 0;
  for (auto _ : state) {
    size = dealer.Call(Header(), Payload());
    if (size < 0) return state.SkipWithError("no answer within 10 s");
    benchmark::DoNotOptimize(size);
  }
  if (size != static_cast<std::int64_t>(Payload().size())) state.SkipWithError("lost bytes");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * kPayloadBytes));
}

void StubCall12KB(benchmark::State& state) {
  BareRouter instrument(PreparedAnswer());
  run_stub_calls(state, instrument.endpoint());
}
BENCHMARK(StubCall12KB)->UseRealTime();

void ServerCall12KB(benchmark::State& state) {
  echo_blobs service;
  zmqrpc::application server_app(zmqrpc::application::options{});
  zmqrpc::server server(server_app);
  server.register_service(&service);
  BareDealer dealer(server.bind("tcp://127.0.0.1:*"));
  run_bare_calls(state, dealer);
}
BENCHMARK(ServerCall12KB)->UseRealTime();

void StubCallOwnServer12KB(benchmark::State& state) {
  echo_blobs service;
  zmqrpc::application server_app(zmqrpc::application::options{});
  zmqrpc::server server(server_app);
  server.register_service(&service);
  run_stub_calls(state, server.bind("tcp://127.0.0.1:*"));
}
BENCHMARK(StubCallOwnServer12KB)->UseRealTime();

void BareRoundTrip12KB(benchmark::State& state) {
  BareRouter instrument(PreparedAnswer());
  BareDealer dealer(instrument.endpoint());
  run_bare_calls(state, dealer);
}
BENCHMARK(BareRoundTrip12KB)->UseRealTime();

// One context for both ends: the DEALER borrows the ROUTER's.
void BareRoundTrip12KBOneContext(benchmark::State& state) {
  zmq::context_t context;
  zmq::socket_t router(context, zmq::socket_type::router);
  router.set(zmq::sockopt::linger, 0);
  router.set(zmq::sockopt::rcvtimeo, 50);
  router.bind("tcp://127.0.0.1:*");
  std::atomic<bool> stop{false};
  std::thread serve([&] {
    std::vector<zmq::message_t> message(5);
    while (!stop) {
      if (!router.recv(message[0])) continue;
      for (std::size_t i = 1; i < 5; ++i) (void)router.recv(message[i]);
      message[3].rebuild();
      message[4].rebuild(const_cast<char*>(Payload().data()), Payload().size(), nullptr);
      for (std::size_t i = 0; i < 5; ++i) {
        router.send(message[i], i < 4 ? zmq::send_flags::sndmore : zmq::send_flags::none);
      }
    }
  });
  zmq::socket_t dealer(context, zmq::socket_type::dealer);
  dealer.set(zmq::sockopt::linger, 0);
  dealer.set(zmq::sockopt::rcvtimeo, 10000);
  dealer.connect(router.get(zmq::sockopt::last_endpoint));
  std::uint64_t id = 0;
  std::size_t size = 0;
  auto call = [&] {
    ++id;
    dealer.send(zmq::message_t(), zmq::send_flags::sndmore);
    dealer.send(zmq::buffer(&id, sizeof id), zmq::send_flags::sndmore);
    dealer.send(zmq::buffer(Header()), zmq::send_flags::sndmore);
    dealer.send(zmq::buffer(Payload()), zmq::send_flags::none);
    zmq::message_t frame;
    do {
      if (!dealer.recv(frame)) return false;
      size = frame.size();
    } while (frame.more());
    return true;
  };
  bool answered = call();
  for (auto _ : state) {
    if (!answered) {
      state.SkipWithError("no answer within 10 s");
      break;
    }
    answered = call();
    benchmark::DoNotOptimize(size);
  }
  stop = true;
  serve.join();
  if (size != Payload().size()) state.SkipWithError("lost bytes");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * kPayloadBytes));
}
BENCHMARK(BareRoundTrip12KBOneContext)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Repetitions taking turns, so a shared machine that gets busier or quieter
  // meanwhile weighs on every benchmark alike.
  return librarian::bench::RunWithRatios(
      argc, argv,
      {{"StubCall12KB", "BareRoundTrip12KB"},
       {"ServerCall12KB", "BareRoundTrip12KB"},
       {"StubCallOwnServer12KB", "BareRoundTrip12KB"},
       {"StubCall12KB", "BareRoundTrip12KBOneContext"}},
      {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true"});
}
