#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace zmqrpc {

// A broken contract of the transport's callers or of its own threads: a
// call record used twice, wait on a call never sent, a frame the process's
// own threads built wrongly. Peers cannot cause it.
class contract_error : public std::logic_error {
 public:
  explicit contract_error(const std::string& text) : std::logic_error(text) {}
};

// Logs "file:line: CHECK failed: text" and throws contract_error with
// "CHECK failed: text".
[[noreturn]] void check_failed(const char* file, int line, std::string_view text);

// One line on standard error, prefixed "zmqrpc: ". The transport logs only
// what it contains to keep running: a closure that threw, a refused command.
void log_error(std::string_view text);

}  // namespace zmqrpc

#define ZMQRPC_CHECK(condition, text)                                     \
  do {                                                                    \
    if (!(condition)) ::zmqrpc::check_failed(__FILE__, __LINE__, (text)); \
  } while (false)
