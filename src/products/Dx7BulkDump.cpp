/*
 * Validates a DX7 32-voice bulk dump and names its result codes; the voice bytes are masked in
 * place only after every check has passed.
 */
#include "products/Dx7BulkDump.h"

#include "products/Dx7VoiceLayout.h"

namespace Rivaze::Velorin {

const char* Dx7DumpResultName(int result) {
  switch (result) {
    case kDx7NoError:
      return "No error";
    case kDx7NoReadableData:
      return "No readable data";
    case kDx7UnsupportedData:
      return "Unsupported data";
    default:
      return "Unknown";
  }
}

std::uint8_t* ValidateDx7BulkDump(std::uint8_t* data, std::size_t size, int* result) {
  int ignored = 0;
  int& code = result ? *result : ignored;
  // A wrong size or header means the bytes are not a dump at all, while a bad end byte or checksum
  // later means a damaged one.
  if (data == nullptr || size != Dx7::kBulkDumpSize || data[0] != 0xF0 || data[1] != 0x43 ||
      (data[2] & 0xF0) != 0 || data[3] != 0x09) {
    code = kDx7NoReadableData;
    return nullptr;
  }
  if (data[Dx7::kEndOffset] != 0xF7) {
    code = kDx7UnsupportedData;
    return nullptr;
  }
  // The checksum covers the voice bytes with their high bits masked away.
  unsigned sum = 0;
  for (std::size_t i = Dx7::kFirstVoiceOffset; i < Dx7::kChecksumOffset; ++i)
    sum += data[i] & 0x7Fu;
  // Example: if the masked voice bytes sum to 0x1234, the low seven bits are 0x34, so the checksum
  // byte must be 0x4C for the total to reach 0x80.
  if (((sum + data[Dx7::kChecksumOffset]) & 0x7Fu) != 0) {
    code = kDx7UnsupportedData;
    return nullptr;
  }
  for (std::size_t i = Dx7::kFirstVoiceOffset; i < Dx7::kChecksumOffset; ++i) data[i] &= 0x7F;
  code = kDx7NoError;
  return data;
}

}  // namespace Rivaze::Velorin
