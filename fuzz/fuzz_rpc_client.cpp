// The client side of the RPC transport: a call is made, and the peer
// answers it with any frame set (after the right envelope when the first
// input byte is odd). The call always ends, and the next one still works.

#include <memory>

#include "API/Message/ObjectMessages.zmqrpc.h"
#include "FuzzFile.h"
#include "RpcFrames.h"
#include "zmqrpc/application.h"
#include "zmqrpc/rpc.h"

namespace {

using Rivaze::fuzz::Frames;

struct Harness {
  zmq::context_t context;
  std::unique_ptr<zmq::socket_t> peer;
  std::unique_ptr<zmqrpc::application> app;
  std::unique_ptr<RiraDarazireZirarir::ObjectService_Stub> stub;

  Harness() {
    peer = std::make_unique<zmq::socket_t>(context, zmq::socket_type::router);
    peer->set(zmq::sockopt::linger, 0);
    peer->bind("inproc://fuzz-rpc-peer");
    zmqrpc::application::options options;
    options.zeromq_context = &context;
    options.connection_manager_threads = 1;
    app = std::make_unique<zmqrpc::application>(options);
    stub = std::make_unique<RiraDarazireZirarir::ObjectService_Stub>(
        app->create_rpc_channel("inproc://fuzz-rpc-peer"), true);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Harness* harness = new Harness;
  if (size == 0) return 0;
  RiraDarazireZirarir::GetDeepDigestRequest request;
  RiraDarazireZirarir::GetDeepDigestResponse response;
  zmqrpc::rpc call;
  call.set_deadline_ms(5000);
  harness->stub->GetDeepDigest(request, &response, &call, nullptr);
  const auto received = Rivaze::fuzz::Receive(*harness->peer, 5000);
  if (!received || received->size() < 3) Rivaze::fuzz::Broken("no request reached the peer");
  const std::string& identity = (*received)[0];
  const std::string& id = (*received)[2];

  Frames answer{identity};
  if ((data[0] & 1) != 0) {
    answer.push_back("");
    answer.push_back(id);
  }
  for (auto& frame : Rivaze::fuzz::SplitFrames(data + 1, size - 1, 12)) answer.push_back(frame);
  Rivaze::fuzz::Send(*harness->peer, answer);
  // Ends the call when the frames above did not; dropped when they did.
  Rivaze::fuzz::Send(*harness->peer, {identity, "", id, "", ""});
  call.wait();
  if (call.get_status() == zmqrpc::status::ACTIVE) Rivaze::fuzz::Broken("a call never ended");
  return 0;
}
