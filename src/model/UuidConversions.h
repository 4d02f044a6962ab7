#pragma once

#include <cstdint>
#include <string>

#include <Poco/Path.h>
#include <Poco/UUID.h>

namespace Rivaze {

// A UUID crosses messages and files as 16 bytes in RFC 4122 order; any other
// length reads as the null UUID.
bool UuidFromBytes(const std::string& bytes, Poco::UUID& uuid);
// The same conversion under the name the product layer uses.
inline bool UuidFromBytesMember(const std::string& bytes, Poco::UUID& uuid) {
  return UuidFromBytes(bytes, uuid);
}
bool UuidBytesToRaw(const std::string& bytes, std::uint8_t raw[16]);
void UuidToBytes(const Poco::UUID& uuid, std::string& bytes);
bool UuidToBytesIfSet(const Poco::UUID& uuid, std::string& bytes);

// The maker's structured ids start with "Vuzu" and have bytes 6 and 7 zero.
bool IsMakerUuid(const Poco::UUID& uuid);

std::uint8_t UuidByteSum(const Poco::UUID& uuid);
std::string UuidByteSumText(const Poco::UUID& uuid);

// Stored sounds spread over at most 256 folders named by the byte sum.
Poco::Path SoundPathForUuid(const Poco::Path& base, const Poco::UUID& uuid);
Poco::UUID UuidFromPathName(const Poco::Path& path);

Poco::Path SamplePathForReference(const Poco::Path& base, const std::uint8_t makerUuid[16]);
Poco::Path SampleFilePathForReference(const Poco::Path& base, const std::uint8_t makerUuid[16]);
// Reads a "BB-NNNN" file name into bank, kind and number of a sample id;
// on failure the output is left untouched.
bool ParseSampleName(const Poco::Path& path, std::uint8_t makerUuid[16]);

}  // namespace Rivaze
