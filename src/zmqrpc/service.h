#pragma once

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

namespace zmqrpc {

class server_channel;

// A protobuf-described service served by zmqrpc::server. The generated
// service classes derive from it; an implementation overrides their methods.
class service {
 public:
  virtual ~service() = default;
  virtual const google::protobuf::ServiceDescriptor* GetDescriptor() = 0;
  virtual const google::protobuf::Message& GetRequestPrototype(
      const google::protobuf::MethodDescriptor* method) const = 0;
  virtual const google::protobuf::Message& GetResponsePrototype(
      const google::protobuf::MethodDescriptor* method) const = 0;
  // `request` is owned by `channel`; the service owns the channel from now
  // on, replies once through it (now or later, from any thread) and then
  // destroys it.
  virtual void call_method(const google::protobuf::MethodDescriptor* method,
                           const google::protobuf::Message& request, server_channel* channel) = 0;
};

}  // namespace zmqrpc
