#include "products/MessageTextCheck.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "products/Utf8Validation.h"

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
          if (!IsValidUtf8(text)) {
            return field->name() + "[" + std::to_string(i) + "]";
          }
        }
      } else if (reflection->HasField(message, field)) {
        const std::string& text = reflection->GetStringReference(message, field, &scratch);
        if (!IsValidUtf8(text)) {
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

// What a record scan needs of one message type: for each field number whether
// the parser validates it as text, or descends into it as a message that can
// hold text somewhere. Everything else is skipped.
struct WireTable {
  enum Kind : std::uint8_t { kOther, kText, kMessage };
  struct Field {
    Kind kind = kOther;
    const WireTable* message = nullptr;
  };
  // Indexed by field number up to kDenseLimit; the rare larger numbers are
  // kept sorted in `sparse`.
  std::vector<Field> by_number;
  std::vector<std::pair<std::uint64_t, Field>> sparse;
  bool reaches_text = false;

  static constexpr int kDenseLimit = 1 << 12;

  const Field& Lookup(std::uint64_t number) const {
    static const Field other;
    if (number < by_number.size()) return by_number[number];
    const auto found = std::lower_bound(sparse.begin(), sparse.end(), number,
                                        [](const std::pair<std::uint64_t, Field>& entry,
                                           std::uint64_t n) { return entry.first < n; });
    return found != sparse.end() && found->first == number ? found->second : other;
  }

  Field& Add(int number) {
    if (number <= kDenseLimit) return by_number[static_cast<std::size_t>(number)];
    sparse.emplace_back(static_cast<std::uint64_t>(number), Field{});
    return sparse.back().second;
  }

  template <typename Visit>
  void ForEachField(Visit visit) {
    for (auto& field : by_number) visit(field);
    for (auto& entry : sparse) visit(entry.second);
  }
};

class WireTables {
 public:
  const WireTable& For(const pb::Descriptor* type) {
    std::lock_guard lock(mutex_);
    if (auto found = tables_.find(type); found != tables_.end()) return *found->second;
    std::vector<WireTable*> made;
    WireTable& table = Build(type, made);
    Prune(made);
    return table;
  }

 private:
  WireTable& Build(const pb::Descriptor* type, std::vector<WireTable*>& made) {
    if (auto found = tables_.find(type); found != tables_.end()) return *found->second;
    auto& slot = tables_[type];
    slot = std::make_unique<WireTable>();
    WireTable& table = *slot;
    made.push_back(&table);
    int highest = 0;
    for (int f = 0; f < type->field_count(); ++f) {
      highest = std::max(highest, std::min(type->field(f)->number(), WireTable::kDenseLimit));
    }
    table.by_number.resize(static_cast<std::size_t>(highest) + 1);
    for (int f = 0; f < type->field_count(); ++f) {
      const pb::FieldDescriptor* field = type->field(f);
      WireTable::Field& entry = table.Add(field->number());
      if (field->type() == pb::FieldDescriptor::TYPE_STRING &&
          field->file()->syntax() == pb::FileDescriptor::SYNTAX_PROTO3) {
        entry.kind = WireTable::kText;
        table.reaches_text = true;
      } else if (field->type() == pb::FieldDescriptor::TYPE_MESSAGE) {
        entry.kind = WireTable::kMessage;
        entry.message = &Build(field->message_type(), made);
      }
    }
    std::sort(table.sparse.begin(), table.sparse.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return table;
  }

  // Tables of types that can hold no text anywhere are skipped whole. Tables
  // made before are final already; only the new ones change, before anyone
  // else can see them.
  static void Prune(const std::vector<WireTable*>& made) {
    for (bool changed = true; changed;) {
      changed = false;
      for (WireTable* table : made) {
        if (table->reaches_text) continue;
        table->ForEachField([&](const WireTable::Field& field) {
          if (field.kind == WireTable::kMessage && field.message->reaches_text) {
            table->reaches_text = changed = true;
          }
        });
      }
    }
    for (WireTable* table : made) {
      table->ForEachField([](WireTable::Field& field) {
        if (field.kind == WireTable::kMessage && !field.message->reaches_text) {
          field = WireTable::Field{};
        }
      });
    }
  }

  std::mutex mutex_;
  std::unordered_map<const pb::Descriptor*, std::unique_ptr<WireTable>> tables_;
};

WireTables& Tables() {
  static WireTables* const tables = new WireTables;  // lives as long as the descriptors
  return *tables;
}

// Protobuf's own nesting limit: deeper records do not parse anyway.
constexpr int kMaxDepth = 100;

bool ReadVarint(const std::uint8_t*& p, const std::uint8_t* end, std::uint64_t& value) {
  value = 0;
  for (int shift = 0; shift < 64 && p < end; shift += 7) {
    const std::uint8_t byte = *p++;
    value |= std::uint64_t{byte & 0x7Fu} << shift;
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

// False only when a text field is not valid UTF-8. Bytes that are malformed
// otherwise end the scan with true: the parser refuses them anyway.
bool ScanRecord(const std::uint8_t* p, const std::uint8_t* end, const WireTable& table, int depth) {
  if (depth > kMaxDepth) return false;
  while (p < end) {
    std::uint64_t tag = 0;
    std::uint64_t value = 0;
    if (!ReadVarint(p, end, tag)) return true;
    switch (tag & 7) {
      case 0:  // varint
        if (!ReadVarint(p, end, value)) return true;
        break;
      case 1:  // 64-bit
        if (end - p < 8) return true;
        p += 8;
        break;
      case 5:  // 32-bit
        if (end - p < 4) return true;
        p += 4;
        break;
      case 2: {  // length-delimited
        if (!ReadVarint(p, end, value) || value > static_cast<std::uint64_t>(end - p)) {
          return true;
        }
        const WireTable::Field& field = table.Lookup(tag >> 3);
        if (field.kind == WireTable::kText) {
          if (!IsValidUtf8({reinterpret_cast<const char*>(p), static_cast<std::size_t>(value)})) {
            return false;
          }
        } else if (field.kind == WireTable::kMessage) {
          if (!ScanRecord(p, p + value, *field.message, depth + 1)) return false;
        }
        p += value;
        break;
      }
      default:  // groups do not occur in our schemas
        return true;
    }
  }
  return true;
}

}  // namespace

bool IsReadableRecord(std::string_view record, const pb::Descriptor* type) {
  if (record.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
  const auto* begin = reinterpret_cast<const std::uint8_t*>(record.data());
  return ScanRecord(begin, begin + record.size(), Tables().For(type), 0);
}

std::optional<std::string> FindInvalidText(const pb::Message& message) {
  return TextChecker().Check(message);
}

}  // namespace Rivaze::Velorin
