// Helpers the schema tests share: hex text for wire bytes, messages built in
// code, and look-ups and table checks against the generated descriptor pool.

#pragma once

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace RiraDarazireZirarir::schema_test {

inline constexpr char kPackage[] = "RiraDarazireZirarir";

// Wire bytes as text: "08 EA 0F" stands for the three bytes 0x08 0xEA 0x0F.
std::string Hex(const std::string& bytes);
std::string Bytes(const std::string& hex);

// A message built afresh on every call, so one table row can be encoded,
// decoded and compared without the checks sharing state.
using BuiltMessage = std::function<std::unique_ptr<google::protobuf::Message>()>;

template <typename M>
BuiltMessage Build(std::function<void(M&)> fill) {
  return [fill] {
    auto message = std::make_unique<M>();
    fill(*message);
    return message;
  };
}

template <typename M>
BuiltMessage Empty() {
  return [] { return std::make_unique<M>(); };
}

// A message built in code and the exact bytes it encodes to.
struct WireVector {
  std::string what;
  BuiltMessage build;
  std::string hex;
};

// Reaches a schema file through its generated code. Going through the code
// also makes the linker keep the file's registration, which look-ups by name
// in the generated pool depend on.
using GeneratedFile = std::function<const google::protobuf::FileDescriptor*()>;

template <typename M>
GeneratedFile Of() {
  return [] { return M::descriptor()->file(); };
}

struct SchemaFile {
  std::string name;
  std::vector<std::string> imports;  // in declaration order
  GeneratedFile generated;
};

// Names of the files `file` imports, in the order it declares them.
std::vector<std::string> ImportsOf(const google::protobuf::FileDescriptor* file);

// Names of the top-level messages of `file`, in declaration order.
std::vector<std::string> MessageNames(const google::protobuf::FileDescriptor* file);

// `file` carries `name`, the generated pool finds it by that same text (the
// one other files import it by), and it imports `imports` in this order.
void ExpectRegisteredWithImports(const google::protobuf::FileDescriptor* file,
                                 const std::string& name, const std::vector<std::string>& imports);

// Types and enums by their name relative to the package, e.g. "EG.EGStage".
const google::protobuf::Descriptor* MessageNamed(std::string_view name);
const google::protobuf::EnumDescriptor* EnumNamed(std::string_view name);

// "repeated " + scalar type name, or the message/enum name relative to the package.
std::string TypeOf(const google::protobuf::FieldDescriptor* field);

struct FieldRow {
  const char* message;
  const char* field;
  int number;
  int declared;  // position in the message's declaration
  const char* type;
  const char* oneof;  // "" outside any one-of
};

// Stops at the first row whose message or field is missing; call it under
// ASSERT_NO_FATAL_FAILURE so that the test stops there too.
void ExpectFieldRows(std::span<const FieldRow> rows);

struct EnumRow {
  const char* enumName;
  int valueCount;
  int declared;  // position of the value in the enum's declaration
  const char* valueName;
  int number;
};

// Stops at the first missing enum or out-of-range row, like ExpectFieldRows.
void ExpectEnumRows(std::span<const EnumRow> rows);

// The numbers from `first` to `last` an enum's generated validity test accepts.
std::set<int> AcceptedNumbers(const std::function<bool(int)>& isValid, int first, int last);

// Deprecated fields and aliased enums are the only options the conventions
// allow; they are gathered so that each test can name exactly which they are.
struct ConventionFindings {
  std::set<std::string> deprecatedFields;
  std::set<std::string> aliasedEnums;
};

// Checks a group of schema files adds to the common ones, run at each message
// and field of the walk.
struct ExtraConventions {
  std::function<void(const google::protobuf::Descriptor*)> perMessage =
      [](const google::protobuf::Descriptor*) {};
  std::function<void(const google::protobuf::FieldDescriptor*)> perField =
      [](const google::protobuf::FieldDescriptor*) {};
};

// What the base and program schema files have in common: proto3, our
// package, the arena option and nothing else; no services, extensions, maps,
// reserved numbers, explicit presence or custom JSON names.
void ExpectCommonConventions(const google::protobuf::FileDescriptor* file,
                             ConventionFindings& findings, const ExtraConventions& extra = {});

}  // namespace RiraDarazireZirarir::schema_test
