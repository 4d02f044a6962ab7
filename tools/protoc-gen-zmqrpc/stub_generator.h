#pragma once

#include <cstdint>
#include <string>

#include <google/protobuf/compiler/code_generator.h>

namespace zmqrpc_gen {

// Writes, for one schema file, "<file>.zmqrpc.h" and "<file>.zmqrpc.cc": per
// service the client stub `<Service>_Stub` (a synchronous and an
// asynchronous form of every method) and the server-side base `<Service>`
// whose methods a service implementation overrides. A file without services
// gets files without classes, so a build rule may run the plugin on any
// schema file.
class stub_generator : public google::protobuf::compiler::CodeGenerator {
 public:
  bool Generate(const google::protobuf::FileDescriptor* file, const std::string& parameter,
                google::protobuf::compiler::GeneratorContext* context,
                std::string* error) const override;

  std::uint64_t GetSupportedFeatures() const override { return FEATURE_PROTO3_OPTIONAL; }
};

}  // namespace zmqrpc_gen
