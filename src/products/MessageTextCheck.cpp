#include "products/MessageTextCheck.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/stubs/common.h>

#include <unordered_map>
#include <vector>

namespace Rivaze::Velorin {

namespace pb = google::protobuf;

namespace {

// Per message type: the text fields the parser validates, and the message
// fields through which such a text field can be reached.
struct TypePlan {
  std::vector<const pb::FieldDescriptor*> texts;
  std::vector<const pb::FieldDescriptor*> messages;
  bool reaches_text = false;
};

class TextChecker {
 public:
  std::optional<std::string> Check(const pb::Message& message) {
    if (!PlanFor(message.GetDescriptor()).reaches_text) return std::nullopt;
    return Walk(message);
  }

 private:
  const TypePlan& PlanFor(const pb::Descriptor* type) {
    if (auto found = plans_.find(type); found != plans_.end()) return found->second;
    // Entered before recursing so that recursive types end; a type met again
    // while its plan is being made counts as reaching text (safe side).
    // References into an unordered_map survive the inserts of the recursion.
    TypePlan& plan = plans_[type];
    plan.reaches_text = true;
    bool reaches = false;
    for (int f = 0; f < type->field_count(); ++f) {
      const pb::FieldDescriptor* field = type->field(f);
      if (field->type() == pb::FieldDescriptor::TYPE_STRING &&
          field->file()->syntax() == pb::FileDescriptor::SYNTAX_PROTO3) {
        plan.texts.push_back(field);
        reaches = true;
      } else if (field->cpp_type() == pb::FieldDescriptor::CPPTYPE_MESSAGE) {
        if (PlanFor(field->message_type()).reaches_text) {
          plan.messages.push_back(field);
          reaches = true;
        }
      }
    }
    plan.reaches_text = reaches;
    return plan;
  }

  std::optional<std::string> Walk(const pb::Message& message) {
    const pb::Reflection* reflection = message.GetReflection();
    const TypePlan& plan = PlanFor(message.GetDescriptor());
    std::string scratch;
    for (const pb::FieldDescriptor* field : plan.texts) {
      if (field->is_repeated()) {
        const int count = reflection->FieldSize(message, field);
        for (int i = 0; i < count; ++i) {
          const std::string& text =
              reflection->GetRepeatedStringReference(message, field, i, &scratch);
          if (!pb::internal::IsStructurallyValidUTF8(text.data(), static_cast<int>(text.size()))) {
            return field->name() + "[" + std::to_string(i) + "]";
          }
        }
      } else if (reflection->HasField(message, field)) {
        const std::string& text = reflection->GetStringReference(message, field, &scratch);
        if (!pb::internal::IsStructurallyValidUTF8(text.data(), static_cast<int>(text.size()))) {
          return field->name();
        }
      }
    }
    for (const pb::FieldDescriptor* field : plan.messages) {
      if (field->is_repeated()) {
        const int count = reflection->FieldSize(message, field);
        for (int i = 0; i < count; ++i) {
          if (auto bad = Walk(reflection->GetRepeatedMessage(message, field, i))) {
            return field->name() + "[" + std::to_string(i) + "]." + *bad;
          }
        }
      } else if (reflection->HasField(message, field)) {
        if (auto bad = Walk(reflection->GetMessage(message, field))) {
          return field->name() + "." + *bad;
        }
      }
    }
    return std::nullopt;
  }

  std::unordered_map<const pb::Descriptor*, TypePlan> plans_;
};

}  // namespace

std::optional<std::string> FindInvalidText(const pb::Message& message) {
  return TextChecker().Check(message);
}

}  // namespace Rivaze::Velorin
