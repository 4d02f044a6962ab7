#include "model/TypedId.h"

#include "model/SoundTypeNames.h"

namespace Rivaze {

// The layout lives with the synth-engine and effect ids; this is the same id
// under a typed interface.
std::array<std::uint8_t, 16> MakeTypedId(TypedIdKind kind, std::int32_t index) {
  std::array<std::uint8_t, 16> id{};
  switch (kind) {
    case TypedIdKind::VoiceModel:
      MakeSynthEngineId(id.data(), index);
      break;
    case TypedIdKind::Effect:
      MakeEffectId(id.data(), index);
      break;
  }
  return id;
}

std::string MakeTypedIdBytes(TypedIdKind kind, std::int32_t index) {
  const auto id = MakeTypedId(kind, index);
  return std::string(id.begin(), id.end());
}

}  // namespace Rivaze
