#include "zmqrpc/check.h"

#include <cstdio>

namespace zmqrpc {

void check_failed(const char* file, int line, std::string_view text) {
  std::string message = "CHECK failed: ";
  message += text;
  std::fprintf(stderr, "zmqrpc: %s:%d: %s\n", file, line, message.c_str());
  throw contract_error(message);
}

void log_error(std::string_view text) {
  // One write per line, so lines of several threads do not interleave.
  std::string line = "zmqrpc: ";
  line += text;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace zmqrpc
