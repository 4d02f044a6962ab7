// What the transport costs over a bare ZeroMQ round trip of the same 12 KB.
//
// StubCall12KB: a synchronous call through a generated stub to a bare ROUTER
// that answers on a thread of its own, as the instrument does: the cost of
// the client half of the transport, the half this system ships.
// StubCallOwnServer12KB: the same call served by the project's own server
// side, so both halves of the transport are paid.
// BareRoundTrip12KB: one DEALER and a ROUTER that echoes on its own thread.

#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <zmq.hpp>

#include "ZmqrpcBench/BlobMessages.zmqrpc.h"
#include "support/RatioReporter.h"
#include "zmqrpc/application.h"
#include "zmqrpc/server.h"

namespace {

constexpr std::size_t kPayloadBytes = 12 * 1024;

// A ROUTER on loopback whose thread answers every message through `answer`
// until destroyed.
class bare_router {
 public:
  using answer_fn = std::function<void(zmq::socket_t&, std::vector<zmq::message_t>&)>;

  explicit bare_router(answer_fn answer) : router_(context_, zmq::socket_type::router) {
    router_.set(zmq::sockopt::linger, 0);
    router_.bind("tcp://127.0.0.1:*");
    endpoint_ = router_.get(zmq::sockopt::last_endpoint);
    thread_ = std::thread([this, answer = std::move(answer)] {
      zmq::pollitem_t item{router_.handle(), 0, ZMQ_POLLIN, 0};
      std::vector<zmq::message_t> message;
      while (!stop_) {
        if (zmq::poll(&item, 1, std::chrono::milliseconds(50)) == 0) continue;
        message.clear();
        do {
          (void)router_.recv(message.emplace_back());
        } while (router_.get(zmq::sockopt::rcvmore));
        answer(router_, message);
      }
    });
  }
  ~bare_router() {
    stop_ = true;
    thread_.join();
  }

  zmq::context_t& context() { return context_; }
  const std::string& endpoint() const { return endpoint_; }

 private:
  zmq::context_t context_;
  zmq::socket_t router_;
  std::string endpoint_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void send_all(zmq::socket_t& socket, std::vector<zmq::message_t>& frames) {
  for (std::size_t i = 0; i < frames.size(); ++i) {
    socket.send(frames[i],
                i + 1 < frames.size() ? zmq::send_flags::sndmore : zmq::send_flags::none);
  }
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
  if (response.data().size() != kPayloadBytes) state.SkipWithError("echo lost bytes");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * kPayloadBytes));
}

void StubCall12KB(benchmark::State& state) {
  // Request: identity, delimiter, event id, header, payload. The answer is an
  // OK response: delimiter, event id, empty header, the same payload.
  bare_router instrument([](zmq::socket_t& router, std::vector<zmq::message_t>& request) {
    if (request.size() != 5) return;
    request[3].rebuild();
    send_all(router, request);
  });
  run_stub_calls(state, instrument.endpoint());
}
BENCHMARK(StubCall12KB)->UseRealTime();

void StubCallOwnServer12KB(benchmark::State& state) {
  echo_blobs service;
  zmqrpc::application server_app(zmqrpc::application::options{});
  zmqrpc::server server(server_app);
  server.register_service(&service);
  run_stub_calls(state, server.bind("tcp://127.0.0.1:*"));
}
BENCHMARK(StubCallOwnServer12KB)->UseRealTime();

void BareRoundTrip12KB(benchmark::State& state) {
  bare_router echo([](zmq::socket_t& router, std::vector<zmq::message_t>& message) {
    send_all(router, message);
  });
  zmq::socket_t dealer(echo.context(), zmq::socket_type::dealer);
  dealer.set(zmq::sockopt::linger, 0);
  dealer.connect(echo.endpoint());
  const std::string payload(kPayloadBytes, '\x5A');
  zmq::message_t reply;
  dealer.send(zmq::buffer(payload));
  (void)dealer.recv(reply);

  for (auto _ : state) {
    dealer.send(zmq::buffer(payload));
    (void)dealer.recv(reply);
    benchmark::DoNotOptimize(reply.data());
  }
  if (reply.size() != kPayloadBytes) state.SkipWithError("echo lost bytes");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * kPayloadBytes));
}
BENCHMARK(BareRoundTrip12KB)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  librarian::bench::RatioReporter reporter(
      {{"StubCall12KB", "BareRoundTrip12KB"}, {"StubCallOwnServer12KB", "BareRoundTrip12KB"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
