#include "model/TypedId.h"

namespace Rivaze {

std::array<std::uint8_t, 16> MakeTypedId(TypedIdKind kind, std::int32_t index) {
  std::array<std::uint8_t, 16> id{'V', 'u', 'z', 'u'};
  id[9] = static_cast<std::uint8_t>(kind);
  const auto bits = static_cast<std::uint32_t>(index);
  for (int i = 0; i < 4; ++i) id[12 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
  return id;
}

std::string MakeTypedIdBytes(TypedIdKind kind, std::int32_t index) {
  const auto id = MakeTypedId(kind, index);
  return std::string(id.begin(), id.end());
}

}  // namespace Rivaze
