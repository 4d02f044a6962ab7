/*
 * Converts UUIDs between Poco::UUID, 16-byte strings and raw arrays, and derives storage paths
 * from them. A stored sound goes to base/XX/<uuid text>, where XX is the UUID's byte sum as two
 * hex digits, and UuidFromPathName reads the UUID back from that file name. A sample reference
 * goes to base/<kind folder>/BB-NNNN, built from bytes 4, 10 and 11 of a maker id. ParseSampleName
 * turns such a name back into a kind-1 id whose number bytes are all FF.
 */
#include "model/UuidConversions.h"

#include <cstdio>
#include <cstring>

#include "model/SoundTypeNames.h"

namespace Rivaze {
namespace {

Poco::UUID UuidFromRaw(const std::uint8_t raw[16]) {
  Poco::UUID uuid;
  uuid.copyFrom(reinterpret_cast<const char*>(raw));
  return uuid;
}

bool ParseHex(const std::string& text, std::uint32_t* out) {
  // An empty text or any non-hex character fails; upper and lower case digits both count.
  if (text.empty()) return false;
  std::uint32_t value = 0;
  for (const char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  *out = value;
  return true;
}

}  // namespace

bool UuidFromBytes(const std::string& bytes, Poco::UUID& uuid) {
  // Any other length fails and sets the output to null, so the caller never keeps an earlier UUID.
  if (bytes.size() != 16) {
    uuid = Poco::UUID::null();
    return false;
  }
  uuid.copyFrom(bytes.data());
  return true;
}

bool UuidBytesToRaw(const std::string& bytes, std::uint8_t raw[16]) {
  if (bytes.size() != 16) {
    // The output is zeroed on failure, as UuidFromBytes nulls its UUID.
    std::memset(raw, 0, 16);
    return false;
  }
  std::memcpy(raw, bytes.data(), 16);
  return true;
}

void UuidToBytes(const Poco::UUID& uuid, std::string& bytes) {
  char raw[16];
  uuid.copyTo(raw);
  bytes.assign(raw, 16);
}

bool UuidToBytesIfSet(const Poco::UUID& uuid, std::string& bytes) {
  // A null UUID clears the bytes instead of writing sixteen zeros, so an unset field stays empty.
  if (uuid.isNull()) {
    bytes.clear();
    return false;
  }
  UuidToBytes(uuid, bytes);
  return true;
}

bool IsMakerUuid(const Poco::UUID& uuid) {
  char raw[16];
  uuid.copyTo(raw);
  return std::memcmp(raw, "Vuzu", 4) == 0 && raw[6] == 0 && raw[7] == 0;
}

std::uint8_t UuidByteSum(const Poco::UUID& uuid) {
  char raw[16];
  uuid.copyTo(raw);
  unsigned sum = 0;
  // Summing into unsigned and cutting to eight bits is the sum modulo 256; bytes summing to 0x1A3
  // give 0xA3, folder "A3".
  for (const char c : raw) sum += static_cast<unsigned char>(c);
  return static_cast<std::uint8_t>(sum);
}

std::string UuidByteSumText(const Poco::UUID& uuid) {
  char text[3];
  // Three chars hold the two hex digits and the terminator.
  std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(UuidByteSum(uuid)));
  return text;
}

Poco::Path SoundPathForUuid(const Poco::Path& base, const Poco::UUID& uuid) {
  Poco::Path path(base);
  // makeDirectory turns a file part of base into a directory, so the byte-sum folder goes below
  // it.
  path.makeDirectory();
  path.pushDirectory(UuidByteSumText(uuid));
  path.setFileName(uuid.toString());
  return path;
}

Poco::UUID UuidFromPathName(const Poco::Path& path) {
  Poco::UUID uuid;
  if (!uuid.tryParse(path.getFileName())) return Poco::UUID::null();
  return uuid;
}

Poco::Path SamplePathForReference(const Poco::Path& base, const std::uint8_t makerUuid[16]) {
  // Bytes 10 and 11 form the number low byte first; 0x34 and 0x12 with bank byte 0x05 give the
  // name "05-1234".
  const unsigned number =
      static_cast<unsigned>(makerUuid[10]) | (static_cast<unsigned>(makerUuid[11]) << 8);
  char name[16];
  std::snprintf(name, sizeof name, "%02X-%04X", static_cast<unsigned>(makerUuid[4]), number);
  Poco::Path path(base);
  path.makeDirectory();
  // The folder comes from kind byte 9, so kinds 1 to 4 all land in "Sample".
  path.pushDirectory(SoundFolderName(makerUuid[9]));
  path.setFileName(name);
  return path;
}

Poco::Path SampleFilePathForReference(const Poco::Path& base, const std::uint8_t makerUuid[16]) {
  Poco::Path path = SamplePathForReference(base, makerUuid);
  // The BB-NNNN name becomes a directory, and the file inside it is named by the full UUID text.
  path.makeDirectory();
  path.setFileName(UuidFromRaw(makerUuid).toString());
  return path;
}

bool ParseSampleName(const Poco::Path& path, std::uint8_t makerUuid[16]) {
  const std::string name = path.getFileName();
  std::uint32_t bank = 0;
  if (!ParseHex(name.substr(0, 2), &bank)) return false;
  // A name of only two characters fails here; character 2 is skipped unread and up to four
  // characters from 3 on are the number.
  if (name.size() < 3) return false;
  std::uint32_t number = 0;
  if (!ParseHex(name.substr(3, 4), &number)) return false;
  // Every parse ends before the first write, so a failing name leaves makerUuid as it was. Only
  // bytes 4 and 9 to 15 are written; the caller's other bytes, the prefix among them, stay.
  makerUuid[4] = static_cast<std::uint8_t>(bank);
  makerUuid[9] = 1;
  makerUuid[10] = static_cast<std::uint8_t>(number);
  makerUuid[11] = static_cast<std::uint8_t>(number >> 8);
  std::memset(makerUuid + 12, 0xFF, 4);
  return true;
}

}  // namespace Rivaze
