// The protocol's headers as bytes, and the texts of a call's outcome.

#include <gtest/gtest.h>

#include <string>

#include "zmqrpc/check.h"
#include "zmqrpc/proto/zmqrpc.pb.h"
#include "zmqrpc/rpc.h"

namespace {

using zmqrpc::rpc_request_header;
using zmqrpc::rpc_response_header;

// Each int is truncated to a char, so tests can write out an exact wire form.
std::string bytes(std::initializer_list<int> values) {
  std::string result;
  for (int v : values) result += static_cast<char>(v);
  return result;
}

TEST(HeaderEncoding, RequestHeaderCarriesOnlyServiceAndMethod) {
  rpc_request_header header;
  header.set_service("ClientService");
  header.set_method("Add");
  // Pins the exact bytes, so any extra field set on the header would make the test fail.
  EXPECT_EQ(header.SerializeAsString(),
            bytes({0x1A, 0x0D, 0x43, 0x6C, 0x69, 0x65, 0x6E, 0x74, 0x53, 0x65,
                   0x72, 0x76, 0x69, 0x63, 0x65, 0x22, 0x03, 0x41, 0x64, 0x64}));
}

TEST(HeaderEncoding, SuccessfulResponseHeaderIsEmptyAndEmptyParsesAsOk) {
  // All-default fields serialize to nothing, and parsing nothing gives OK, zero and an empty text,
  // so a successful reply can carry an empty header.
  EXPECT_EQ(rpc_response_header().SerializeAsString(), "");
  rpc_response_header parsed;
  ASSERT_TRUE(parsed.ParseFromString(""));
  EXPECT_EQ(parsed.status(), rpc_response_header::OK);
  EXPECT_EQ(parsed.application_error(), 0);
  EXPECT_EQ(parsed.error(), "");
}

TEST(HeaderEncoding, NegativeApplicationErrorIsATenByteVarint) {
  rpc_response_header header;
  header.set_status(rpc_response_header::APPLICATION_ERROR);
  header.set_application_error(rpc_response_header::INVALID_MESSAGE);
  // A negative int32 is sign-extended to 64 bits, so its varint takes ten bytes.
  EXPECT_EQ(header.SerializeAsString(),
            bytes({0x08, 0x04, 0x10, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}));
}

TEST(HeaderEncoding, TextThatIsNotUtf8FailsToParse) {
  // Field 3 of either header with the bytes FF FE.
  const std::string bad_text = bytes({0x1A, 0x02, 0xFF, 0xFE});
  // Both header types must refuse the text, not just store the bytes.
  EXPECT_FALSE(rpc_request_header().ParseFromString(bad_text));
  EXPECT_FALSE(rpc_response_header().ParseFromString(bad_text));
}

TEST(HeaderEncoding, UnknownFieldsAreKeptAndIgnored) {
  rpc_request_header header;
  ASSERT_TRUE(header.ParseFromString(bytes({0x1A, 0x01, 'S', 0x28, 0x07})));  // field 5 = 7
  EXPECT_EQ(header.service(), "S");
  // The unknown field neither fails the parse nor changes the known fields.
  EXPECT_EQ(header.method(), "");
}

TEST(RpcText, ReadsAsStatusCodeAndError) {
  const struct {
    zmqrpc::status_code status;
    int code;
    const char* error;
    const char* expected;
  } cases[] = {
      {zmqrpc::status::OK, 0, "", "status: OK"},
      {zmqrpc::status::INACTIVE, 0, "", "status: INACTIVE"},
      {zmqrpc::status::DEADLINE_EXCEEDED, 0, "", "status: DEADLINE_EXCEEDED"},
      {zmqrpc::status::APPLICATION_ERROR, -3, "", "status: APPLICATION_ERROR(-3)"},
      {zmqrpc::status::APPLICATION_ERROR, -5, "Method Ping() not implemented.",
       "status: APPLICATION_ERROR(-5): Method Ping() not implemented."},
      {zmqrpc::status::APPLICATION_ERROR, 1234, "busy", "status: APPLICATION_ERROR(1234): busy"},
  };
  // Each case sets the record either through set_failed (code and text) or through set_status,
  // then checks the text on both the record and an rpc_error made from it. For example, code -3
  // with no text gives "status: APPLICATION_ERROR(-3)" with no colon, while "busy" adds ": busy".
  for (const auto& c : cases) {
    zmqrpc::rpc call;
    if (c.status == zmqrpc::status::APPLICATION_ERROR) {
      call.set_failed(c.code, c.error);
    } else {
      call.set_status(c.status);
    }
    EXPECT_EQ(call.to_string(), c.expected);
    const zmqrpc::rpc_error error(call);
    EXPECT_STREQ(error.what(), c.expected);
    EXPECT_EQ(error.get_status(), c.status);
    // The application error is reported only for APPLICATION_ERROR and is 0 for every other
    // status.
    EXPECT_EQ(error.get_application_error(),
              c.status == zmqrpc::status::APPLICATION_ERROR ? c.code : 0);
    EXPECT_EQ(error.get_error_message(), c.error);
  }
}

TEST(RpcRecord, StartsInactiveWithoutDeadline) {
  zmqrpc::rpc call;
  EXPECT_EQ(call.get_status(), zmqrpc::status::INACTIVE);
  // A deadline of -1 means none.
  EXPECT_EQ(call.get_deadline_ms(), -1);
  EXPECT_EQ(call.get_application_error(), 0);
  EXPECT_FALSE(call.ok());
}

TEST(RpcRecord, WaitOnACallNeverSentIsRefusedInsteadOfBlocking) {
  zmqrpc::rpc call;
  // Throws contract_error and leaves the status INACTIVE.
  EXPECT_THROW(call.wait(), zmqrpc::contract_error);
  EXPECT_EQ(call.get_status(), zmqrpc::status::INACTIVE);
}

TEST(RpcError, IsCaughtAsAStandardException) {
  zmqrpc::rpc call;
  call.set_status(zmqrpc::status::DEADLINE_EXCEEDED);
  try {
    throw zmqrpc::rpc_error(call);
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "status: DEADLINE_EXCEEDED");
  }
}

}  // namespace
