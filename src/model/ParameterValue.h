#pragma once

#include <cstdint>
#include <string>

#include <Poco/UUID.h>

namespace RiraDarazireZirarir {
class Value;
}

namespace Rivaze {

// The in-memory value of one parameter: null, int32, int64, float, text or a
// 16-byte UUID. Short texts live inside the value; only texts of 56 bytes or
// more are allocated.
class ParameterValue {
 public:
  enum Kind : std::uint8_t {
    Null = 0,
    Int32 = 1,
    Int64 = 2,
    Float = 3,
    String = 4,      // held inside, strlen < 56
    HeapString = 5,  // held on the heap, strlen >= 56
    Uuid = 6,
  };

  static constexpr std::size_t kPayloadSize = 56;

  ParameterValue() { Clear(); }
  ParameterValue(const ParameterValue& other) : ParameterValue() { Assign(other); }
  ParameterValue(ParameterValue&& other) noexcept;
  ParameterValue& operator=(const ParameterValue& other) {
    Assign(other);
    return *this;
  }
  ParameterValue& operator=(ParameterValue&& other) noexcept;
  ~ParameterValue() { FreeHeldBlock(); }

  static ParameterValue FromInt32(std::int32_t v);
  static ParameterValue FromInt64(std::int64_t v);
  static ParameterValue FromFloat(float v);
  static ParameterValue FromString(const char* text);
  static ParameterValue FromString(const std::string& text) { return FromString(text.c_str()); }
  static ParameterValue FromUuid(const Poco::UUID& uuid);

  Kind GetKind() const { return kind_; }
  bool IsNull() const { return kind_ == Null; }
  bool IsString() const { return kind_ == String || kind_ == HeapString; }

  void SetNull();
  void SetInt32(std::int32_t v);
  void SetInt64(std::int64_t v);
  void SetFloat(float v);
  void SetString(const char* text);
  void SetUuid(const Poco::UUID& uuid);
  void Assign(const ParameterValue& other);

  bool ToBool() const;
  std::int32_t ToInt32() const;
  std::int64_t ToInt64() const;
  float ToFloat() const;
  std::string ToText() const;
  Poco::UUID ToUuid() const;
  Poco::UUID GetRawUuid() const;

  // The int32 payload for an int32 value, 0 for every other kind: the rule by
  // which descriptors read a value as an integer.
  std::int32_t GetInt32OrZero() const;
  // The held text for a text value, "" otherwise.
  const char* GetStringOrEmpty() const;

  void WriteToMessage(RiraDarazireZirarir::Value& message) const;
  void ReadFromMessage(const RiraDarazireZirarir::Value& message);
  // Reads the message and converts the result to the kind asked for
  // (4 and 5 both ask for text); an unknown kind leaves the target null.
  static ParameterValue& FromMessageAs(ParameterValue& target,
                                       const RiraDarazireZirarir::Value& message, int kind);

  // Kinds differ, or the payload differs: floats bit for bit, texts by content.
  bool operator!=(const ParameterValue& other) const;
  bool operator==(const ParameterValue& other) const { return !(*this != other); }

  void FreeHeldBlock();

 private:
  void Clear();
  const char* HeldText() const;

  alignas(8) unsigned char payload_[kPayloadSize];
  Kind kind_;
};

// Number parsing shared by the value conversions: ',' is a thousands
// separator, '.' the decimal point; a failed parse yields false, never a
// partial number.
bool ParseDecimalInt64(const char* text, std::int64_t* out);
bool ParseDecimalInt32(const char* text, std::int32_t* out);
bool ParseDecimalDouble(const char* text, double* out);

}  // namespace Rivaze
