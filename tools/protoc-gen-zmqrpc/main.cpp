/*
 * Runs stub_generator as a protoc plugin through the library's PluginMain.
 */
#include <google/protobuf/compiler/plugin.h>

#include "stub_generator.h"

int main(int argc, char* argv[]) {
  zmqrpc_gen::stub_generator generator;
  return google::protobuf::compiler::PluginMain(argc, argv, &generator);
}
