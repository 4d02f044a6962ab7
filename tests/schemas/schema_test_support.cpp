/*
 * Gtest helpers for checking protobuf schemas registered in the generated descriptor pool, with
 * message and enum lookups taken relative to kPackage. Table rows of expected fields and enum
 * values are checked against the live descriptors. ExpectCommonConventions walks each top-level
 * message and, recursively, its nested types and enums. It collects deprecated fields and aliased
 * enums into the caller's findings and expects every options block to be empty or to hold exactly
 * one allowed flag. Hex and Bytes convert between raw bytes and spaced uppercase hex text.
 */
#include "schema_test_support.h"

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.pb.h>

#include <cstdio>

namespace RiraDarazireZirarir::schema_test {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::EnumDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;

std::string Hex(const std::string& bytes) {
  std::string out;
  // Four chars hold a leading space, two hex digits and the terminator.
  char buffer[4];
  for (unsigned char c : bytes) {
    // Only bytes after the first get a leading space, so "\x01\xAB" becomes "01 AB".
    std::snprintf(buffer, sizeof buffer, out.empty() ? "%02X" : " %02X", c);
    out += buffer;
  }
  return out;
}

// Inverse of Hex: spaces are skipped and each other position starts a two-digit pair, so "01 AB"
// yields bytes 0x01 and 0xAB; pairs must not be split by a space.
std::string Bytes(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

std::vector<std::string> ImportsOf(const FileDescriptor* file) {
  std::vector<std::string> imports;
  for (int i = 0; i < file->dependency_count(); ++i) imports.push_back(file->dependency(i)->name());
  return imports;
}

std::vector<std::string> MessageNames(const FileDescriptor* file) {
  std::vector<std::string> names;
  for (int i = 0; i < file->message_type_count(); ++i)
    names.push_back(file->message_type(i)->name());
  return names;
}

void ExpectRegisteredWithImports(const FileDescriptor* file, const std::string& name,
                                 const std::vector<std::string>& imports) {
  EXPECT_EQ(file->name(), name);
  // Pointer equality shows the descriptor is the very object registered under that name.
  EXPECT_EQ(DescriptorPool::generated_pool()->FindFileByName(name), file);
  // Compared as vectors, so the imports must match in declaration order.
  EXPECT_EQ(ImportsOf(file), imports);
}

// Nested types can be named with dots, such as "Outer.Inner", since the full name is the package
// plus this path; an unknown name gives nullptr.
const Descriptor* MessageNamed(std::string_view name) {
  return DescriptorPool::generated_pool()->FindMessageTypeByName(std::string(kPackage) + "." +
                                                                 std::string(name));
}

const EnumDescriptor* EnumNamed(std::string_view name) {
  return DescriptorPool::generated_pool()->FindEnumTypeByName(std::string(kPackage) + "." +
                                                              std::string(name));
}

std::string TypeOf(const FieldDescriptor* field) {
  std::string type;
  if (field->message_type() != nullptr) {
    type = field->message_type()->full_name();
  } else if (field->enum_type() != nullptr) {
    type = field->enum_type()->full_name();
  } else {
    type = field->type_name();
  }
  // Types in kPackage lose the prefix, so "<kPackage>.Foo" reads "Foo", while other packages'
  // types keep their full name and scalars give names like "int32".
  const std::string prefix = std::string(kPackage) + ".";
  if (type.rfind(prefix, 0) == 0) type = type.substr(prefix.size());
  return field->is_repeated() ? "repeated " + type : type;
}

void ExpectFieldRows(std::span<const FieldRow> rows) {
  for (const FieldRow& row : rows) {
    SCOPED_TRACE(std::string(row.message) + "." + row.field);
    const Descriptor* message = MessageNamed(row.message);
    // ASSERT returns from the whole function, so a missing message or field stops checking all
    // later rows.
    ASSERT_NE(message, nullptr);
    const FieldDescriptor* field = message->FindFieldByName(row.field);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->number(), row.number);
    // index() is the field's position in declaration order, independent of its tag number.
    EXPECT_EQ(field->index(), row.declared);
    EXPECT_EQ(TypeOf(field), row.type);
    // Fields outside any oneof are expected to have an empty oneof name.
    EXPECT_EQ(field->containing_oneof() ? field->containing_oneof()->name() : "", row.oneof);
  }
}

void ExpectEnumRows(std::span<const EnumRow> rows) {
  for (const EnumRow& row : rows) {
    SCOPED_TRACE(std::string(row.enumName) + "." + row.valueName);
    const EnumDescriptor* e = EnumNamed(row.enumName);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value_count(), row.valueCount);
    // Guards the value(declared) calls below against an out-of-range index.
    ASSERT_LT(row.declared, e->value_count());
    EXPECT_EQ(e->value(row.declared)->name(), row.valueName);
    EXPECT_EQ(e->value(row.declared)->number(), row.number);
  }
}

// Both ends are inclusive: a predicate true for 0..2, scanned over -1..3, gives {0, 1, 2}.
std::set<int> AcceptedNumbers(const std::function<bool(int)>& isValid, int first, int last) {
  std::set<int> numbers;
  for (int n = first; n <= last; ++n) {
    if (isValid(n)) numbers.insert(n);
  }
  return numbers;
}

void ExpectCommonConventions(const FileDescriptor* file, ConventionFindings& findings,
                             const ExtraConventions& extra) {
  // Comparing serialized bytes against these single-flag options demands that flag and nothing
  // else.
  google::protobuf::FileOptions arenasOnly;
  arenasOnly.set_cc_enable_arenas(true);
  google::protobuf::FieldOptions deprecatedOnly;
  deprecatedOnly.set_deprecated(true);
  google::protobuf::EnumOptions aliasOnly;
  aliasOnly.set_allow_alias(true);

  auto checkEnum = [&](const EnumDescriptor* e) {
    SCOPED_TRACE(e->full_name());
    EXPECT_EQ(e->reserved_range_count() + e->reserved_name_count(), 0);
    if (e->options().allow_alias()) {
      findings.aliasedEnums.insert(e->full_name());
      EXPECT_EQ(e->options().SerializeAsString(), aliasOnly.SerializeAsString());
    } else {
      EXPECT_EQ(e->options().ByteSizeLong(), 0u);
    }
  };
  // Declared as std::function, not auto, so the lambda can call itself for nested messages.
  std::function<void(const Descriptor*)> checkMessage = [&](const Descriptor* m) {
    SCOPED_TRACE(m->full_name());
    EXPECT_EQ(m->options().ByteSizeLong(), 0u);
    EXPECT_EQ(m->extension_range_count() + m->extension_count(), 0);
    EXPECT_EQ(m->reserved_range_count() + m->reserved_name_count(), 0);
    // Caller hooks run before the built-in field checks, once per message and once per field.
    extra.perMessage(m);
    for (int i = 0; i < m->field_count(); ++i) {
      const FieldDescriptor* f = m->field(i);
      SCOPED_TRACE(f->name());
      EXPECT_FALSE(f->is_map());
      EXPECT_FALSE(f->has_optional_keyword());
      EXPECT_FALSE(f->has_json_name());
      extra.perField(f);
      if (f->options().deprecated()) {
        findings.deprecatedFields.insert(f->full_name());
        EXPECT_EQ(f->options().SerializeAsString(), deprecatedOnly.SerializeAsString());
      } else {
        EXPECT_EQ(f->options().ByteSizeLong(), 0u);
      }
    }
    for (int i = 0; i < m->nested_type_count(); ++i) checkMessage(m->nested_type(i));
    for (int i = 0; i < m->enum_type_count(); ++i) checkEnum(m->enum_type(i));
  };

  SCOPED_TRACE(file->name());
  EXPECT_EQ(file->syntax(), FileDescriptor::SYNTAX_PROTO3);
  EXPECT_EQ(file->package(), kPackage);
  EXPECT_EQ(file->options().SerializeAsString(), arenasOnly.SerializeAsString());
  EXPECT_EQ(file->service_count() + file->extension_count(), 0);
  EXPECT_EQ(file->public_dependency_count() + file->weak_dependency_count(), 0);
  for (int i = 0; i < file->message_type_count(); ++i) checkMessage(file->message_type(i));
  for (int i = 0; i < file->enum_type_count(); ++i) checkEnum(file->enum_type(i));
}

}  // namespace RiraDarazireZirarir::schema_test
