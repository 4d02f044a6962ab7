/*
 * Implements a tagged value whose payload bytes hold an int32, int64, float, 16-byte UUID, or
 * short text inline, with longer text kept in a heap block whose pointer lives in the payload.
 * Every setter frees any held block and zeroes the payload before writing, so the kind always
 * matches the bytes. Conversions between kinds go through the decimal parsers defined here. The
 * message read and write paths map each kind onto one field of the message's value oneof.
 */
#include "model/ParameterValue.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Parameter/Value.pb.h"
#include "model/UuidConversions.h"

namespace Rivaze {
namespace {

template <typename T>
T ReadPayload(const unsigned char* payload) {
  T v;
  std::memcpy(&v, payload, sizeof v);
  return v;
}

template <typename T>
void WritePayload(unsigned char* payload, T v) {
  std::memcpy(payload, &v, sizeof v);
}

// Float to integer, truncated toward zero. NaN gives 0 and values beyond the
// integer's range saturate instead of being undefined.
template <typename I>
I TruncateFloat(double f) {
  // For example, 3e9 saturates to 2147483647 for int32, and -2.9 truncates to -2.
  if (std::isnan(f)) return 0;
  if (f <= static_cast<double>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
  if (f >= static_cast<double>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
  return static_cast<I>(f);
}

float NarrowToFloat(double d) {
  // A plain cast of a double beyond the float range is undefined, so such values become
  // infinities; for example, 1e39 gives +inf.
  if (std::isnan(d) || std::isinf(d)) return static_cast<float>(d);
  if (d > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (d < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Only a is lowered, so b must already be lowercase.
bool EqualsIgnoreCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}

}  // namespace

bool ParseDecimalInt64(const char* text, std::int64_t* out) {
  // Leading blanks are skipped, but trailing blanks fail. Commas are skipped wherever they appear,
  // so "1,000" gives 1000. A string with no digits, such as "-" or ",", fails.
  if (text == nullptr) return false;
  const char* p = text;
  while (*p != 0 && IsBlank(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  // Accumulate as a negative number so that the smallest int64 fits.
  std::int64_t value = 0;
  bool anyDigit = false;
  for (; *p != 0; ++p) {
    if (*p == ',') continue;
    if (*p < '0' || *p > '9') return false;
    const int digit = *p - '0';
    // Rejects the digit if value*10-digit would fall below the smallest int64. Dividing toward
    // zero makes this bound exact.
    if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) return false;
    value = value * 10 - digit;
    anyDigit = true;
  }
  if (!anyDigit) return false;
  if (!negative) {
    // "9223372036854775808" accumulates to exactly the minimum, and that magnitude has no positive
    // int64, so it fails; with a leading minus it succeeds.
    if (value == std::numeric_limits<std::int64_t>::min()) return false;
    value = -value;
  }
  *out = value;
  return true;
}

bool ParseDecimalInt32(const char* text, std::int32_t* out) {
  std::int64_t wide = 0;
  if (!ParseDecimalInt64(text, &wide)) return false;
  // For example, "2147483648" parses as int64 but fails here, and the output is left untouched.
  if (wide < std::numeric_limits<std::int32_t>::min() ||
      wide > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  *out = static_cast<std::int32_t>(wide);
  return true;
}

bool ParseDecimalDouble(const char* text, double* out) {
  if (text == nullptr) return false;
  std::string s(text);
  std::size_t begin = 0;
  while (begin < s.size() && IsBlank(s[begin])) ++begin;
  std::size_t end = s.size();
  while (end > begin && IsBlank(s[end - 1])) --end;
  s = s.substr(begin, end - begin);

  bool negative = false;
  std::string body = s;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.erase(0, 1);
  }
  // The inf and nan words are checked on the sign-stripped body and in any letter case. A minus
  // before nan still yields a plain quiet NaN.
  if (EqualsIgnoreCase(body, "inf") || EqualsIgnoreCase(body, "infinity")) {
    *out = negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
    return true;
  }
  if (EqualsIgnoreCase(body, "nan")) {
    *out = std::numeric_limits<double>::quiet_NaN();
    return true;
  }

  std::string cleaned;
  for (const char c : s) {
    // Commas and every 'f' are dropped from the whole text, not only from a suffix. For example,
    // "1,234.5f" becomes "1234.5".
    if (c != ',' && c != 'f') cleaned.push_back(c);
  }
  // Only plain decimal notation: no hexadecimal floats, no blanks inside.
  for (const char c : cleaned) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
      return false;
  }
  const char* first = cleaned.data();
  const char* last = first + cleaned.size();
  bool negate = false;
  // std::from_chars rejects a leading '+', so one sign is taken off here and applied after
  // parsing.
  if (first != last && (*first == '+' || *first == '-')) {
    negate = *first == '-';
    ++first;
  }
  // Rejects an empty body and doubled signs such as "+-1".
  if (first == last || *first == '+' || *first == '-') return false;
  double value = 0;
  const auto result = std::from_chars(first, last, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // Too large a magnitude overflows to infinity; too small underflows to 0.
    bool large = false;
    // The magnitude counts as large when the mantissa has a nonzero digit and the exponent is not
    // negative. So "1e400" gives infinity, while "1e-400" and "0e400" give 0.
    for (const char* q = first; q != last && *q != 'e' && *q != 'E'; ++q) {
      if (*q >= '1' && *q <= '9') large = true;
    }
    const char* exponent = std::find_if(first, last, [](char c) { return c == 'e' || c == 'E'; });
    large = large && (exponent == last || exponent[1] != '-');
    value = large ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (result.ec != std::errc() || result.ptr != last) {
    return false;
  }
  *out = negate ? -value : value;
  return true;
}

ParameterValue::ParameterValue(ParameterValue&& other) noexcept {
  // The heap pointer is copied along with the payload, and other is then cleared without freeing,
  // so ownership of the block moves here.
  std::memcpy(payload_, other.payload_, kPayloadSize);
  kind_ = other.kind_;
  other.Clear();
}

ParameterValue& ParameterValue::operator=(ParameterValue&& other) noexcept {
  if (this != &other) {
    // The old block is freed before the payload is overwritten; otherwise it would be lost.
    FreeHeldBlock();
    std::memcpy(payload_, other.payload_, kPayloadSize);
    kind_ = other.kind_;
    other.Clear();
  }
  return *this;
}

void ParameterValue::Clear() {
  // Does not free the block, so callers either free first or have handed the pointer on.
  std::memset(payload_, 0, kPayloadSize);
  kind_ = Null;
}

void ParameterValue::FreeHeldBlock() {
  if (kind_ == HeapString) {
    delete[] ReadPayload<char*>(payload_);
    // The pointer and kind are reset so that a second call, or the following Clear, cannot free
    // the block again.
    WritePayload<char*>(payload_, nullptr);
    kind_ = Null;
  }
}

ParameterValue ParameterValue::FromInt32(std::int32_t v) {
  ParameterValue value;
  value.SetInt32(v);
  return value;
}

ParameterValue ParameterValue::FromInt64(std::int64_t v) {
  ParameterValue value;
  value.SetInt64(v);
  return value;
}

ParameterValue ParameterValue::FromFloat(float v) {
  ParameterValue value;
  value.SetFloat(v);
  return value;
}

ParameterValue ParameterValue::FromString(const char* text) {
  ParameterValue value;
  value.SetString(text);
  return value;
}

ParameterValue ParameterValue::FromUuid(const Poco::UUID& uuid) {
  ParameterValue value;
  value.SetUuid(uuid);
  return value;
}

void ParameterValue::SetNull() {
  FreeHeldBlock();
  Clear();
}

void ParameterValue::SetInt32(std::int32_t v) {
  FreeHeldBlock();
  Clear();
  WritePayload(payload_, v);
  kind_ = Int32;
}

void ParameterValue::SetInt64(std::int64_t v) {
  FreeHeldBlock();
  Clear();
  WritePayload(payload_, v);
  kind_ = Int64;
}

void ParameterValue::SetFloat(float v) {
  FreeHeldBlock();
  Clear();
  WritePayload(payload_, v);
  kind_ = Float;
}

void ParameterValue::SetString(const char* text) {
  if (text == nullptr) text = "";
  // Setting a value from its own text: copy first, the old block goes next.
  const std::string copy(text);
  FreeHeldBlock();
  Clear();
  // A text that fits in the payload together with its terminator is stored inline. For example,
  // kPayloadSize-1 characters stay inline, while kPayloadSize characters go to a heap block.
  if (copy.size() < kPayloadSize) {
    std::memcpy(payload_, copy.c_str(), copy.size() + 1);
    kind_ = String;
  } else {
    char* block = new char[copy.size() + 1];
    std::memcpy(block, copy.c_str(), copy.size() + 1);
    WritePayload<char*>(payload_, block);
    kind_ = HeapString;
  }
}

void ParameterValue::SetUuid(const Poco::UUID& uuid) {
  FreeHeldBlock();
  Clear();
  // copyTo writes the UUID's 16 raw bytes into the zeroed payload.
  uuid.copyTo(reinterpret_cast<char*>(payload_));
  kind_ = Uuid;
}

void ParameterValue::Assign(const ParameterValue& other) {
  // Copies through the setters, so a heap string gets its own new block instead of sharing the
  // source's pointer.
  if (this == &other) return;
  switch (other.kind_) {
    case Int32:
      SetInt32(ReadPayload<std::int32_t>(other.payload_));
      break;
    case Int64:
      SetInt64(ReadPayload<std::int64_t>(other.payload_));
      break;
    case Float:
      SetFloat(ReadPayload<float>(other.payload_));
      break;
    case String:
    case HeapString:
      SetString(other.HeldText());
      break;
    case Uuid:
      SetUuid(other.GetRawUuid());
      break;
    default:
      SetNull();
      break;
  }
}

const char* ParameterValue::HeldText() const {
  // The returned pointer stays valid only until this value is next set or destroyed.
  if (kind_ == String) return reinterpret_cast<const char*>(payload_);
  if (kind_ == HeapString) return ReadPayload<const char*>(payload_);
  return "";
}

const char* ParameterValue::GetStringOrEmpty() const { return HeldText(); }

std::int32_t ParameterValue::GetInt32OrZero() const {
  return kind_ == Int32 ? ReadPayload<std::int32_t>(payload_) : 0;
}

bool ParameterValue::ToBool() const {
  // NaN counts as false. A string is true whenever it is non-empty, so "0" is true.
  switch (kind_) {
    case Int32:
      return ReadPayload<std::int32_t>(payload_) != 0;
    case Int64:
      return ReadPayload<std::int64_t>(payload_) != 0;
    case Float: {
      const float f = ReadPayload<float>(payload_);
      return !std::isnan(f) && f != 0.0f;
    }
    case String:
    case HeapString:
      return HeldText()[0] != 0;
    case Uuid:
      return !GetRawUuid().isNull();
    default:
      return false;
  }
}

std::int32_t ParameterValue::ToInt32() const {
  switch (kind_) {
    case Int32:
      return ReadPayload<std::int32_t>(payload_);
    case Int64:
      // Keeps the low 32 bits, so 4294967297 gives 1.
      return static_cast<std::int32_t>(
          static_cast<std::uint32_t>(ReadPayload<std::int64_t>(payload_)));
    case Float:
      return TruncateFloat<std::int32_t>(ReadPayload<float>(payload_));
    case String:
    case HeapString: {
      std::int32_t v = 0;
      // Text that is not a plain integer gives 0; for example, "12.5" gives 0.
      return ParseDecimalInt32(HeldText(), &v) ? v : 0;
    }
    default:
      return 0;
  }
}

std::int64_t ParameterValue::ToInt64() const {
  switch (kind_) {
    case Int32:
      return ReadPayload<std::int32_t>(payload_);
    case Int64:
      return ReadPayload<std::int64_t>(payload_);
    case Float:
      // The float is widened to double before saturating, so 1e30f gives the int64 maximum.
      return TruncateFloat<std::int64_t>(ReadPayload<float>(payload_));
    case String:
    case HeapString: {
      std::int64_t v = 0;
      return ParseDecimalInt64(HeldText(), &v) ? v : 0;
    }
    default:
      return 0;
  }
}

float ParameterValue::ToFloat() const {
  switch (kind_) {
    case Int32:
      return static_cast<float>(ReadPayload<std::int32_t>(payload_));
    case Int64:
      return static_cast<float>(ReadPayload<std::int64_t>(payload_));
    case Float:
      return ReadPayload<float>(payload_);
    case String:
    case HeapString: {
      double d = 0;
      // A string beyond the float range, such as "1e39", gives an infinity through NarrowToFloat.
      // Unparsable text gives 0.
      return ParseDecimalDouble(HeldText(), &d) ? NarrowToFloat(d) : 0.0f;
    }
    default:
      return 0.0f;
  }
}

std::string ParameterValue::ToText() const {
  // Wide enough for the longest "%f" of a float (39 digits, sign, decimals).
  char buffer[64];
  switch (kind_) {
    case Null:
      // Null is shown as a readable marker instead of an empty string.
      return "<null>";
    case Int32:
      std::snprintf(buffer, sizeof buffer, "%d", ReadPayload<std::int32_t>(payload_));
      return buffer;
    case Int64:
      std::snprintf(buffer, sizeof buffer, "%lld",
                    static_cast<long long>(ReadPayload<std::int64_t>(payload_)));
      return buffer;
    case Float:
      std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(ReadPayload<float>(payload_)));
      return buffer;
    case String:
    case HeapString:
      return HeldText();
    case Uuid:
      return GetRawUuid().toString();
    default:
      return "<null>";
  }
}

Poco::UUID ParameterValue::ToUuid() const {
  if (kind_ == Uuid) return GetRawUuid();
  // Text is parsed as a UUID; text that does not parse gives the null UUID.
  if (IsString()) {
    Poco::UUID uuid;
    if (uuid.tryParse(HeldText())) return uuid;
  }
  return Poco::UUID::null();
}

Poco::UUID ParameterValue::GetRawUuid() const {
  // Returns the null UUID for any other kind, which is what ToBool tests for.
  if (kind_ != Uuid) return Poco::UUID::null();
  Poco::UUID uuid;
  uuid.copyFrom(reinterpret_cast<const char*>(payload_));
  return uuid;
}

void ParameterValue::WriteToMessage(RiraDarazireZirarir::Value& message) const {
  switch (kind_) {
    case Int32:
      message.set_int_value(ReadPayload<std::int32_t>(payload_));
      break;
    case Int64:
      message.set_int_64_value(ReadPayload<std::int64_t>(payload_));
      break;
    case Float:
      message.set_float_value(ReadPayload<float>(payload_));
      break;
    case String:
    case HeapString:
      message.set_string_value(HeldText());
      break;
    case Uuid:
      // Writes the 16 raw payload bytes rather than the text form.
      message.set_uuid_value(std::string(reinterpret_cast<const char*>(payload_), 16));
      break;
    default:
      // Null still sets a field of the oneof, so the receiver sees a value rather than an empty
      // one.
      message.set_null_value(0);
      break;
  }
}

void ParameterValue::ReadFromMessage(const RiraDarazireZirarir::Value& message) {
  using RiraDarazireZirarir::Value;
  switch (message.value_type_case()) {
    case Value::kIntValue:
      SetInt32(message.int_value());
      break;
    case Value::kInt64Value:
      SetInt64(message.int_64_value());
      break;
    case Value::kFloatValue:
      SetFloat(message.float_value());
      break;
    case Value::kStringValue:
      SetString(message.string_value().c_str());
      break;
    case Value::kUuidValue: {
      Poco::UUID uuid;
      UuidFromBytes(message.uuid_value(), uuid);
      SetUuid(uuid);
      break;
    }
    // A message with no field set reads as Null.
    default:
      SetNull();
      break;
  }
}

ParameterValue& ParameterValue::FromMessageAs(ParameterValue& target,
                                              const RiraDarazireZirarir::Value& message, int kind) {
  // The message is read in its own kind first and then converted. For example, string "12" into
  // Int32 gives 12, and float 2.7 into Int32 gives 2.
  ParameterValue read;
  read.ReadFromMessage(message);
  switch (kind) {
    case Null:
      target.SetNull();
      break;
    case Int32:
      target.SetInt32(read.ToInt32());
      break;
    case Int64:
      target.SetInt64(read.ToInt64());
      break;
    case Float:
      target.SetFloat(read.ToFloat());
      break;
    case String:
    case HeapString:
      // Both string kinds go through SetString, which picks inline or heap storage by the text's
      // length.
      target.SetString(read.ToText().c_str());
      break;
    case Uuid:
      target.SetUuid(read.ToUuid());
      break;
    default:
      target.SetNull();
      break;
  }
  return target;
}

bool ParameterValue::operator!=(const ParameterValue& other) const {
  // Values of different kinds always differ, even int32 1 against int64 1.
  if (kind_ != other.kind_) return true;
  switch (kind_) {
    case Int32:
    case Float:
      // Floats are compared bit for bit, so 0.0 and -0.0 differ, and two NaNs with the same bits
      // are equal.
      return std::memcmp(payload_, other.payload_, 4) != 0;
    case Int64:
      return std::memcmp(payload_, other.payload_, 8) != 0;
    case Uuid:
      return std::memcmp(payload_, other.payload_, 16) != 0;
    case String:
    case HeapString:
      return std::strcmp(HeldText(), other.HeldText()) != 0;
    default:
      // Two Null values are equal.
      return false;
  }
}

}  // namespace Rivaze
