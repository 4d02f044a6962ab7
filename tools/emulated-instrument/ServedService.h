#pragma once

#include <exception>
#include <memory>
#include <string>

#include <google/protobuf/descriptor.h>

#include "API/Message/QueryResult.pb.h"
#include "InstrumentState.h"
#include "zmqrpc/server_channel.h"

namespace Emulator {

// Bytes that parse as no response message: a length-delimited field whose
// length runs past the end.
inline const std::string kGarbageAnswer("\x0a\xff\xff\xff\x0f\x01", 6);

// A generated service base as the instrument serves it: every request is
// logged as "Service.Method" before anything else, and answered with
// garbage while that switch is on. Methods not overridden answer
// METHOD_NOT_IMPLEMENTED through the generated base.
template <class GeneratedBase>
class ServedService : public GeneratedBase {
 public:
  explicit ServedService(InstrumentState& state) : state_(state) {}

  void call_method(const google::protobuf::MethodDescriptor* method,
                   const google::protobuf::Message& request,
                   zmqrpc::server_channel* channel) override {
    const std::string name = method->service()->name() + "." + method->name();
    state_.log.Append(name);
    // A reply that finds the transport already torn down (the instrument
    // died under a request) throws; the request then simply goes unanswered.
    try {
      if (state_.faults.answer_garbage) {
        std::unique_ptr<zmqrpc::server_channel> owned(channel);
        owned->send_raw(kGarbageAnswer);
        return;
      }
      if (state_.faults.failing_methods.Contains(name)) {
        std::unique_ptr<zmqrpc::server_channel> owned(channel);
        owned->send(*FailureResponse(method));
        return;
      }
      GeneratedBase::call_method(method, request, channel);
    } catch (const std::exception&) {
    }
  }

 protected:
  InstrumentState& state_;

 private:
  // The method's response with only its result set, to RESULT_GENERIC_FAILURE.
  std::unique_ptr<google::protobuf::Message> FailureResponse(
      const google::protobuf::MethodDescriptor* method) const {
    std::unique_ptr<google::protobuf::Message> response(this->GetResponsePrototype(method).New());
    const auto* result = response->GetDescriptor()->FindFieldByName("result");
    if (result && result->enum_type()) {
      response->GetReflection()->SetEnumValue(response.get(), result,
                                              RiraDarazireZirarir::RESULT_GENERIC_FAILURE);
    }
    return response;
  }
};

}  // namespace Emulator
