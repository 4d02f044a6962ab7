/*
 * Declares an MD5 digest's state and its calls, made in order: Md5Init, any number of Md5Update,
 * then Md5Final.
 */
#pragma once

#include <cstdint>

namespace Rivaze {

// RFC 1321 message digest state.
struct Md5Context {
  std::uint64_t bitCount = 0;
  std::uint32_t state[4] = {};
  std::uint8_t buffer[64] = {};
};

void Md5Init(Md5Context* context);
void Md5Update(Md5Context* context, const void* bytes, std::uint32_t count);
void Md5Final(std::uint8_t digest[16], Md5Context* context);

}  // namespace Rivaze
