#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/SoundTypeNames.h"

namespace Rivaze::Velorin {

// The instrument's model code, carried in catalogue records and panel states.
inline constexpr std::string_view kProductCode = "w52736";

// Payload types and versions of the data-file headers. A file's payload type
// is its extension, dot included.
inline constexpr char kProgramPayloadType[] = "Performance";  // transfer buffers
inline constexpr int kProgramPayloadVersion = 2;
inline constexpr char kProgramFileType[] = ".vlrprogram";
inline constexpr int kProgramFileVersion = 2;
inline constexpr char kLibraryFileType[] = ".vlrlib";
inline constexpr char kAllDataFileType[] = ".vlrall";
inline constexpr char kGlobalSettingsFileType[] = ".vlrglobal";
inline constexpr char kFavoritesFileType[] = ".vlrfavs";
inline constexpr int kListFileVersion = 0;  // every kind but programs

// Every program the librarian makes plays the six-operator FM engine.
inline constexpr std::int32_t kFmSynthEngine = 12;

// The 16-byte id of that engine, as a patch's voice model type carries it.
inline std::string FmVoiceModelTypeId() {
  std::uint8_t id[16];
  MakeSynthEngineId(id, kFmSynthEngine);
  return std::string(reinterpret_cast<const char*>(id), sizeof id);
}

}  // namespace Rivaze::Velorin
