/*
 * Reads and writes program images: a container header of the given payload type with the catalogue
 * flag set, then the Performance record, then its ObjectInfo record. Reading parses both records
 * into locals and swaps them into the caller's objects only when both parse. Writing first encodes
 * both records, refusing any whose text would not read back, and only then hands them to the
 * buffer or file writer. Errors carry the program's slot when SlotIndexIfSlotUuid finds one in the
 * ObjectInfo uuid.
 */
#include "products/ProgramImage.h"

#include <limits>

#include "products/MessageTextCheck.h"
#include "products/ProductCodes.h"
#include "products/RecordWriter.h"
#include "products/SlotUuid.h"
#include "storage/DataFileContainer.h"

namespace Rivaze::Velorin {

namespace rdz = RiraDarazireZirarir;

bool ReadProgramImage(CodedStreamInput& input, const char* type, rdz::Performance& performance,
                      rdz::ObjectInfo& info, ProductError* error) {
  rdz::FileInfo header;
  if (!CheckContainerFileInfo(input, header, type, kProgramPayloadVersion, true)) {
    return Fail(error, {"not a program image of type \"" + std::string(type) + "\"", {}, {}});
  }
  rdz::Performance read_performance;
  const bool performance_read = input.ReadLengthDelimited(read_performance);
  if (!performance_read) {
    // The catalogue record behind it may still say which slot is lost.
    ProductError failure{"the program record does not parse", {}, {}};
    rdz::ObjectInfo behind;
    if (input.ReadLengthDelimited(behind)) failure.slot = SlotIndexIfSlotUuid(behind.uuid());
    return Fail(error, std::move(failure));
  }
  rdz::ObjectInfo read_info;
  if (!input.ReadLengthDelimited(read_info)) {
    return Fail(error, {"the catalogue record does not parse", {}, {}});
  }
  // Both swaps wait until both parses have succeeded, so a half-read image never reaches the
  // caller.
  performance.Swap(&read_performance);
  info.Swap(&read_info);
  return true;
}

bool ReadProgramImageFromBuffer(const std::string& buffer, const char* type,
                                rdz::Performance& performance, rdz::ObjectInfo& info,
                                ProductError* error) {
  // OpenBuffer takes an int length, so a buffer larger than INT_MAX is refused before the cast
  // could wrap.
  if (buffer.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return Fail(error, {"the image is too large", {}, {}});
  }
  CodedStreamInput input;
  input.OpenBuffer(buffer.data(), static_cast<int>(buffer.size()));
  return ReadProgramImage(input, type, performance, info, error);
}

namespace {

// Both records of a program image, checked to read back.
bool EncodeProgram(const rdz::Performance& performance, const rdz::ObjectInfo& info,
                   std::string& performance_record, std::string& info_record, ProductError* error) {
  // The slot is taken up front so that both failures below can name it, even when the program
  // record is the one at fault.
  const auto slot = SlotIndexIfSlotUuid(info.uuid());
  // The catalogue record is checked first, so when both records are bad only its field is
  // reported.
  if (!SerializeReadable(info, info_record)) {
    return Fail(error,
                {"catalogue text " + FindInvalidText(info).value_or("?") + " is not valid UTF-8",
                 {},
                 slot});
  }
  if (!SerializeReadable(performance, performance_record)) {
    return Fail(error, {"program text " + FindInvalidText(performance).value_or("?") +
                            " is not valid UTF-8",
                        {},
                        slot});
  }
  return true;
}

}  // namespace

bool WriteProgramImageToBuffer(std::string& buffer, const char* type,
                               const rdz::Performance& performance, const rdz::ObjectInfo& info,
                               ProductError* error) {
  std::string performance_record;
  std::string info_record;
  // Encoding happens before WriteRecordsToBuffer is called, so a text failure never reaches the
  // buffer writer.
  if (!EncodeProgram(performance, info, performance_record, info_record, error)) return false;
  // The records go in the order ReadProgramImage expects: program first, catalogue second.
  if (!WriteRecordsToBuffer(buffer, type, kProgramPayloadVersion, true,
                            {&performance_record, &info_record})) {
    return Fail(error, {"the program could not be written", {}, SlotIndexIfSlotUuid(info.uuid())});
  }
  return true;
}

bool WriteProgramImageFile(const std::string& path, const char* type,
                           const rdz::Performance& performance, const rdz::ObjectInfo& info,
                           ProductError* error) {
  std::string performance_record;
  std::string info_record;
  // Encoding happens before the file is touched, so invalid text leaves an existing file as it
  // was.
  if (!EncodeProgram(performance, info, performance_record, info_record, error)) return false;
  if (!WriteRecordsFile(path, type, kProgramFileVersion, true,
                        {&performance_record, &info_record})) {
    return Fail(error, {"cannot write " + path, {}, {}});
  }
  return true;
}

}  // namespace Rivaze::Velorin
