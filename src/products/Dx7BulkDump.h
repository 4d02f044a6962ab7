#pragma once

#include <cstddef>
#include <cstdint>

namespace Rivaze::Velorin {

// Result codes of ValidateDx7BulkDump.
enum Dx7DumpResult : int {
  kDx7NoError = 0,
  kDx7NoReadableData = 1,   // not a DX7 32-voice bulk dump
  kDx7UnsupportedData = 2,  // bad end byte or checksum
};

// "No error", "No readable data", "Unsupported data"; "Unknown" otherwise.
const char* Dx7DumpResultName(int result);

// Checks a 32-voice bulk dump (F0 43 0n 09 ... checksum F7). When it is
// usable the voice bytes are masked to seven bits in place and `data` is
// returned; otherwise null, and the buffer is left untouched.
std::uint8_t* ValidateDx7BulkDump(std::uint8_t* data, std::size_t size, int* result);

}  // namespace Rivaze::Velorin
