// The server side of the RPC transport: any frame set a caller sends
// arrives at a served ObjectService over an in-process endpoint. After each
// one a well-formed request must still be answered.

#include <memory>

#include "API/Message/ObjectMessages.zmqrpc.h"
#include "FuzzFile.h"
#include "RpcFrames.h"
#include "zmqrpc/application.h"
#include "zmqrpc/proto/zmqrpc.pb.h"
#include "zmqrpc/server.h"

namespace {

using Rivaze::fuzz::Frames;

// Every method keeps the generated answer (not implemented): what is
// fuzzed is the transport and the request parsing before the call.
class Served : public RiraDarazireZirarir::ObjectService {};

struct Harness {
  zmq::context_t context;
  std::unique_ptr<zmqrpc::application> app;
  std::unique_ptr<zmqrpc::server> server;
  Served service;
  std::unique_ptr<zmq::socket_t> caller;
  std::string header;

  Harness() {
    zmqrpc::application::options options;
    options.zeromq_context = &context;
    options.connection_manager_threads = 1;  // requests are handled in order
    app = std::make_unique<zmqrpc::application>(options);
    server = std::make_unique<zmqrpc::server>(*app);
    server->register_service(&service);
    const std::string endpoint = server->bind("inproc://fuzz-rpc-server");
    caller = std::make_unique<zmq::socket_t>(context, zmq::socket_type::dealer);
    caller->set(zmq::sockopt::linger, 0);
    caller->connect(endpoint);
    zmqrpc::rpc_request_header request;
    request.set_service("ObjectService");
    request.set_method("GetID");
    header = request.SerializeAsString();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Made once and never destroyed: the transport's threads outlive any input.
  static Harness* harness = new Harness;
  Rivaze::fuzz::Send(*harness->caller, Rivaze::fuzz::SplitFrames(data, size, 12));
  Rivaze::fuzz::Send(*harness->caller, {"", "sync", harness->header, ""});
  for (;;) {
    const auto reply = Rivaze::fuzz::Receive(*harness->caller, 5000);
    if (!reply) Rivaze::fuzz::Broken("the server stopped answering");
    if (reply->size() > 1 && (*reply)[1] == "sync") break;
  }
  return 0;
}
