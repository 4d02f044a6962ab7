#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace Rivaze::Velorin {

// Why a file, a buffer or a program could not be read or written.
struct ProductError {
  std::string message;
  // Position of the program concerned in its list or batch of buffers.
  std::optional<std::size_t> item;
  // The program's slot, when its slot id could be read.
  std::optional<std::int32_t> slot;
};

// "program 18 (slot 17): " style prefix for messages; empty when neither is known.
std::string DescribeProgram(const ProductError& error);

// Stores an error when the caller asked for one; returns false for chaining.
bool Fail(ProductError* out, ProductError error);

// Runs a file operation; an exception on the way (out of memory, say)
// becomes a failure with its text instead of ending the program.
template <class Operation>
bool Guarded(ProductError* error, Operation&& operation) {
  try {
    return operation();
  } catch (const std::exception& e) {
    return Fail(error, {std::string("unexpected failure: ") + e.what(), {}, {}});
  }
}

}  // namespace Rivaze::Velorin
