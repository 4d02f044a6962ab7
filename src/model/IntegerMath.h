#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace Rivaze {

// Sums and products of values that come from the instrument are formed in
// 64 bits and brought back into int32 range here, never wrapped.
inline std::int32_t SaturateToInt32(std::int64_t v) {
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

// Truncation toward zero that is defined for every input: NaN gives 0.
inline std::int64_t TruncateToInt64(double v) {
  if (std::isnan(v)) return 0;
  if (v <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  if (v >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(v);
}

inline std::int32_t TruncateToInt32(double v) { return SaturateToInt32(TruncateToInt64(v)); }

}  // namespace Rivaze
