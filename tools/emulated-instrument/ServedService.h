#pragma once

#include <exception>
#include <memory>
#include <string>

#include <google/protobuf/descriptor.h>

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
    state_.log.Append(method->service()->name() + "." + method->name());
    // A reply that finds the transport already torn down (the instrument
    // died under a request) throws; the request then simply goes unanswered.
    try {
      if (state_.faults.answer_garbage) {
        std::unique_ptr<zmqrpc::server_channel> owned(channel);
        owned->send_raw(kGarbageAnswer);
        return;
      }
      GeneratedBase::call_method(method, request, channel);
    } catch (const std::exception&) {
    }
  }

 protected:
  InstrumentState& state_;
};

}  // namespace Emulator
