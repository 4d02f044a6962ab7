#pragma once

#include <cstddef>
#include <cstdint>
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

}  // namespace Rivaze::Velorin
