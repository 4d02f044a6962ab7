/*
 * Finds the first program that breaks an unparsable library record by walking its raw protobuf
 * wire bytes instead of parsing the whole SoundListBundle. NextField scans one message level for a
 * length-delimited field and returns a pointer into the same buffer, so DiagnoseBundleRecord can
 * parse each item on its own and SlotOfItem can reach item, then info, then uuid even when other
 * fields of that item are damaged. InvalidBundleText instead works on a bundle that has already
 * parsed.
 */
#include "products/BundleDiagnosis.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <limits>

#include "products/ProductCodes.h"
#include "products/SlotUuid.h"
#include "storage/DataFileContainer.h"

namespace Rivaze::Velorin {

namespace rdz = RiraDarazireZirarir;
using google::protobuf::internal::WireFormatLite;

namespace {

// Wire field numbers; the scan finds nothing unless they match the message definitions.
constexpr int kBundleItemField = 3;  // SoundListBundle.item
constexpr int kItemInfoField = 1;    // SoundListBundle.Item.info
constexpr int kInfoUuidField = 1;    // ObjectInfo.uuid

// The next length-delimited field `number` of a message's bytes, or false
// when the bytes end or break first.
bool NextField(google::protobuf::io::CodedInputStream& in, std::size_t size, int number,
               const char** begin, std::uint32_t* length, bool* broken) {
  *broken = false;
  // Fields with another number or wire type are skipped, and each call stops at the next match, so
  // repeated calls walk a repeated field in order.
  for (;;) {
    const std::uint32_t tag = in.ReadTag();
    // ReadTag gives 0 both at a clean end and on a malformed tag; stopping short of `size` tells
    // the broken case apart.
    if (tag == 0) {
      *broken = in.CurrentPosition() < static_cast<int>(size);
      return false;
    }
    if (WireFormatLite::GetTagFieldNumber(tag) == number &&
        WireFormatLite::GetTagWireType(tag) == WireFormatLite::WIRETYPE_LENGTH_DELIMITED) {
      // The pointer aims into the caller's buffer and nothing is copied, so `*begin` is valid only
      // while that buffer lives.
      const void* data = nullptr;
      int available = 0;
      if (!in.ReadVarint32(length) || !in.GetDirectBufferPointer(&data, &available) ||
          *length > static_cast<std::uint32_t>(available)) {
        // A field cut by the end of the record; an empty one has no pointer.
        if (*length == 0) {
          *begin = nullptr;
          return true;
        }
        *broken = true;
        return false;
      }
      *begin = static_cast<const char*>(data);
      in.Skip(static_cast<int>(*length));
      return true;
    }
    if (!WireFormatLite::SkipField(&in, tag)) {
      *broken = true;
      return false;
    }
  }
}

// The slot id of a program's catalogue record, read field by field so that
// a record broken elsewhere (say, in its name) still tells its slot.
std::optional<std::int32_t> SlotOfItem(const char* item, std::uint32_t length) {
  // Takes the first info field of the item and then the first uuid field inside it; a missing,
  // empty or broken level gives no slot.
  google::protobuf::io::CodedInputStream in(reinterpret_cast<const std::uint8_t*>(item),
                                            static_cast<int>(length));
  const char* info = nullptr;
  std::uint32_t info_length = 0;
  bool broken = false;
  if (!NextField(in, length, kItemInfoField, &info, &info_length, &broken) || info == nullptr) {
    return std::nullopt;
  }
  google::protobuf::io::CodedInputStream info_in(reinterpret_cast<const std::uint8_t*>(info),
                                                 static_cast<int>(info_length));
  const char* uuid = nullptr;
  std::uint32_t uuid_length = 0;
  if (!NextField(info_in, info_length, kInfoUuidField, &uuid, &uuid_length, &broken) ||
      uuid == nullptr) {
    return std::nullopt;
  }
  return SlotIndexIfSlotUuid(std::string_view(uuid, uuid_length));
}

}  // namespace

ProductError DiagnoseBundleRecord(const std::string& record, const std::string& what) {
  // CodedInputStream takes an int size, hence this cap.
  if (record.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return {what + " is too large", {}, {}};
  }
  google::protobuf::io::CodedInputStream in(reinterpret_cast<const std::uint8_t*>(record.data()),
                                            static_cast<int>(record.size()));
  // Items are parsed one at a time in order, so the error names the first bad one. Example: if two
  // items parse and the third is truncated, the message reads "cut off at program 3" and the item
  // index is 2.
  for (std::size_t index = 0;; ++index) {
    const char* item = nullptr;
    std::uint32_t length = 0;
    bool broken = false;
    if (!NextField(in, record.size(), kBundleItemField, &item, &length, &broken)) {
      if (broken) return {what + " is cut off at program " + std::to_string(index + 1), index, {}};
      break;
    }
    rdz::SoundListBundle_Item parsed;
    // A zero-length item is an empty message, so it is not parsed.
    if (length > 0 && !parsed.ParseFromArray(item, static_cast<int>(length))) {
      ProductError error{{}, index, SlotOfItem(item, length)};
      error.message = what + ": " + DescribeProgram(error) + " does not parse";
      return error;
    }
  }
  // Every item parsed on its own, so the fault lies elsewhere in the record and only the general
  // message fits.
  return {what + " does not parse", {}, {}};
}

ProductError DiagnoseBundleRecordInFile(const std::string& path, const char* type, int index,
                                        const std::string& what) {
  CodedStreamInput input;
  rdz::FileInfo header;
  std::string record;
  if (!input.OpenFile(path, 0) ||
      !CheckContainerFileInfo(input, header, type, kListFileVersion, false)) {
    return {what + " does not parse", {}, {}};
  }
  // Records after the header are skipped by their length prefixes; running out first means the
  // file is truncated.
  for (int i = 0; i < index; ++i) {
    if (!input.SkipLengthDelimited()) return {what + " is cut off", {}, {}};
  }
  // The container checks the length against the bytes left before it allocates.
  if (!input.ReadLengthDelimitedBytes(&record)) return {what + " is cut off", {}, {}};
  return DiagnoseBundleRecord(record, what);
}

ProductError InvalidBundleText(const rdz::SoundListBundle& bundle, const std::string& field_path,
                               const std::string& what) {
  ProductError error{{}, {}, {}};
  constexpr std::string_view kItemPrefix = "item[";
  if (field_path.rfind(kItemPrefix, 0) == 0) {
    // stoul stops at the first non-digit, so "item[3].info.name" gives 3. The slot is looked up
    // only when item 3 exists, and a path without the "item[" prefix names no program.
    const std::size_t index = std::stoul(field_path.substr(kItemPrefix.size()));
    error.item = index;
    if (index < static_cast<std::size_t>(bundle.item_size())) {
      error.slot = SlotIndexIfSlotUuid(bundle.item(static_cast<int>(index)).info().uuid());
    }
  }
  // When the description is empty, the message is just "<what>: text <path> is not valid UTF-8".
  const std::string program = DescribeProgram(error);
  error.message = what + ": " + (program.empty() ? "" : program + ": ") + "text " + field_path +
                  " is not valid UTF-8";
  return error;
}

}  // namespace Rivaze::Velorin
