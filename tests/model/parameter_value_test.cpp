/*
 * Tests ParameterValue, a tagged value that holds null, 32- or 64-bit integers, floats, text or a
 * UUID. Each test builds values through the From* factories and checks one part of the type: where
 * text is stored by its length, how each kind converts to the others, its text form, equality, and
 * the round trip through the protobuf Value message. FromMessageAs reads a message, converts it to
 * a requested kind, and also writes that result into its target argument.
 */
#include "model/ParameterValue.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Parameter/Value.pb.h"

namespace Rivaze {
namespace {

using RiraDarazireZirarir::Value;
using PV = ParameterValue;

// A fixed non-null UUID. Its text form is checked in TextForms, and unlike the null UUID it
// converts to true.
const Poco::UUID kUuid("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");

// 55 bytes is the longest text kept in the String kind and 56 moves it to HeapString, so these two
// lengths sit on either side of that boundary.
TEST(ParameterValue, TextIsHeldInsideUpTo55Bytes) {
  const std::string inside(55, 'i');
  const std::string heap(56, 'h');
  PV a = PV::FromString(inside);
  PV b = PV::FromString(heap);
  EXPECT_EQ(a.GetKind(), PV::String);
  EXPECT_EQ(b.GetKind(), PV::HeapString);
  EXPECT_EQ(a.ToText(), inside);
  EXPECT_EQ(b.ToText(), heap);

  // Copies keep the rule; changing kind releases the heap text (ASan checks).
  PV copy = b;
  EXPECT_EQ(copy.GetKind(), PV::HeapString);
  // Values are compared only through operator!= in these tests; a copy of heap text must compare
  // equal to its source.
  EXPECT_FALSE(copy != b);
  copy.SetInt32(3);
  EXPECT_EQ(copy.ToInt32(), 3);
  // Assigning an inline value over a heap value must switch the kind back to String.
  b = a;
  EXPECT_EQ(b.GetKind(), PV::String);
  // Setting a value from its own text keeps the text.
  PV self = PV::FromString(heap);
  self.SetString(self.GetStringOrEmpty());
  EXPECT_EQ(self.ToText(), heap);
}

// Each row gives what ToInt32, ToInt64, ToFloat and ToBool return for one input. For example,
// 2^32+1 keeps only its low 32 bits as an int32 (1) and becomes 4294967296.0f because a float
// cannot hold the +1. The value -2.7 truncates toward zero to -2, and 1e30 saturates to each
// integer type's maximum.
TEST(ParameterValue, Conversions) {
  struct Case {
    const char* what;
    PV value;
    std::int32_t i32;
    std::int64_t i64;
    float f;
    bool b;
  };
  // Integer parsing of text accepts a comma separator and leading blanks but gives 0 for trailing
  // blanks or letters. Float parsing accepts blanks on both sides and a trailing f. 3000000000
  // fails as int32 but fits int64. Any non-empty text is true, even when it parses to 0.
  const Case cases[] = {
      {"null", PV(), 0, 0, 0.0f, false},
      {"int64 2^32+1", PV::FromInt64((std::int64_t{1} << 32) + 1), 1, (std::int64_t{1} << 32) + 1,
       4294967296.0f, true},
      {"float -2.7", PV::FromFloat(-2.7f), -2, -2, -2.7f, true},
      {"NaN", PV::FromFloat(std::nanf("")), 0, 0, std::nanf(""), false},
      {"huge float saturates", PV::FromFloat(1e30f), std::numeric_limits<std::int32_t>::max(),
       std::numeric_limits<std::int64_t>::max(), 1e30f, true},
      {"text 1,000", PV::FromString("1,000"), 1000, 1000, 1000.0f, true},
      {"blank before 42", PV::FromString(" 42"), 42, 42, 42.0f, true},
      {"blank after 42", PV::FromString("42 "), 0, 0, 42.0f, true},
      {"digits then letters", PV::FromString("12ab"), 0, 0, 0.0f, true},
      {"blanks around 2.5", PV::FromString(" 2.5 "), 0, 0, 2.5f, true},
      {"2.5f", PV::FromString("2.5f"), 0, 0, 2.5f, true},
      {"int32 overflow", PV::FromString("3000000000"), 0, 3000000000LL, 3e9f, true},
      {"negative", PV::FromString("-17"), -17, -17, -17.0f, true},
      {"empty text", PV::FromString(""), 0, 0, 0.0f, false},
      {"uuid", PV::FromUuid(kUuid), 0, 0, 0.0f, true},
      {"null uuid", PV::FromUuid(Poco::UUID::null()), 0, 0, 0.0f, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.ToInt32(), c.i32) << c.what;
    EXPECT_EQ(c.value.ToInt64(), c.i64) << c.what;
    // NaN never equals itself, so the NaN row is checked with isnan instead of EXPECT_FLOAT_EQ.
    if (std::isnan(c.f)) {
      EXPECT_TRUE(std::isnan(c.value.ToFloat())) << c.what;
    } else {
      EXPECT_FLOAT_EQ(c.value.ToFloat(), c.f) << c.what;
    }
    EXPECT_EQ(c.value.ToBool(), c.b) << c.what;
  }
  // The texts inf and nan parse to the matching special float values.
  EXPECT_TRUE(std::isinf(PV::FromString("inf").ToFloat()));
  EXPECT_TRUE(std::isnan(PV::FromString("nan").ToFloat()));
}

// Floats print with six decimals and no exponent, so -3.4e38 prints all its integer digits, and
// the text starts with -339.
TEST(ParameterValue, TextForms) {
  EXPECT_EQ(PV().ToText(), "<null>");
  EXPECT_EQ(PV::FromFloat(0.5f).ToText(), "0.500000");
  EXPECT_EQ(PV::FromInt32(-5).ToText(), "-5");
  EXPECT_EQ(PV::FromInt64(std::numeric_limits<std::int64_t>::min()).ToText(),
            "-9223372036854775808");
  EXPECT_EQ(PV::FromUuid(kUuid).ToText(), "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
  EXPECT_EQ(PV::FromFloat(-3.4e38f).ToText().substr(0, 4), "-339")
      << "the whole number, not a cut one";
  // Only ToUuid parses text into a UUID; GetRawUuid on a text value gives the null UUID.
  EXPECT_EQ(PV::FromString(kUuid.toString()).ToUuid(), kUuid);
  EXPECT_TRUE(PV::FromString(kUuid.toString()).GetRawUuid().isNull());
  EXPECT_TRUE(PV::FromString("not a uuid").ToUuid().isNull());
}

// Values of different kinds differ even when they hold the same number. Floats compare by their
// bits, so 0.0 and -0.0 differ, while two NaNs with the same bits are equal.
TEST(ParameterValue, Equality) {
  EXPECT_FALSE(PV() != PV());
  EXPECT_TRUE(PV::FromInt32(1) != PV::FromInt64(1));
  EXPECT_TRUE(PV::FromFloat(0.0f) != PV::FromFloat(-0.0f)) << "floats compare bit for bit";
  EXPECT_FALSE(PV::FromFloat(std::nanf("")) != PV::FromFloat(std::nanf("")));
  EXPECT_FALSE(PV::FromString(std::string(60, 'x')) != PV::FromString(std::string(60, 'x')));
  EXPECT_TRUE(PV::FromString("a") != PV::FromString("b"));
}

// Every kind, including heap text and a UUID, is written into a Value message and read back, and
// must compare equal to the original.
TEST(ParameterValue, MessageRoundTrip) {
  const PV values[] = {PV(),
                       PV::FromInt32(-7),
                       PV::FromInt64(1LL << 40),
                       PV::FromFloat(1.25f),
                       PV::FromString(std::string(70, 's')),
                       PV::FromUuid(kUuid)};
  for (const auto& v : values) {
    Value message;
    message.set_string_value("stale");  // writing replaces the member set before
    v.WriteToMessage(message);
    PV back;
    back.ReadFromMessage(message);
    EXPECT_FALSE(back != v) << v.ToText();
  }
  Value nullMessage;
  PV().WriteToMessage(nullMessage);
  EXPECT_EQ(nullMessage.value_type_case(), Value::kNullValue);
  // Two bytes show that a null value sets a member of the message; a message with nothing set
  // serializes to no bytes at all.
  EXPECT_EQ(nullMessage.SerializeAsString().size(), 2u);

  PV fromEmpty = PV::FromInt32(1);
  // A message with no member set reads as null and replaces the earlier int.
  fromEmpty.ReadFromMessage(Value());
  EXPECT_TRUE(fromEmpty.IsNull());

  Value shortUuid;
  // A UUID member of 15 bytes, one fewer than a UUID has, still gives the Uuid kind, but holding
  // the null UUID.
  shortUuid.set_uuid_value(std::string(15, '\x01'));
  PV uuid;
  uuid.ReadFromMessage(shortUuid);
  EXPECT_EQ(uuid.GetKind(), PV::Uuid);
  EXPECT_TRUE(uuid.GetRawUuid().isNull());
}

// The text 1,234 becomes 1234 as Int32, and float 7.9 truncates to 7 as Int64. Asking for
// HeapString leaves target as String, because the 8-character text 7.900000 fits inline. The kind
// code 9, which matches no kind used here, gives null.
TEST(ParameterValue, FromMessageAs) {
  Value text;
  text.set_string_value("1,234");
  Value number;
  number.set_float_value(7.9f);
  Value empty;
  PV target;
  EXPECT_EQ(PV::FromMessageAs(target, text, PV::Int32).ToInt32(), 1234);
  EXPECT_EQ(target.GetKind(), PV::Int32);
  EXPECT_EQ(PV::FromMessageAs(target, number, PV::Int64).ToInt64(), 7);
  EXPECT_EQ(PV::FromMessageAs(target, number, PV::HeapString).ToText(), "7.900000");
  EXPECT_EQ(target.GetKind(), PV::String);
  EXPECT_EQ(PV::FromMessageAs(target, empty, PV::String).ToText(), "<null>");
  EXPECT_EQ(target.GetKind(), PV::String) << "a null becomes the text <null>";
  EXPECT_TRUE(PV::FromMessageAs(target, number, 9).IsNull());
}

}  // namespace
}  // namespace Rivaze
