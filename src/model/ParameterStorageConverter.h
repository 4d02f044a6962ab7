#pragma once

#include <cstddef>
#include <cstdint>

#include "Parameter/ParameterDescriptor.pb.h"
#include "model/ParameterDescriptor.h"
#include "model/ParameterValue.h"

namespace Rivaze {

// Turns a value into the form in which the schemas store it, and back.
class ParameterStorageConverter {
 public:
  virtual ~ParameterStorageConverter() = default;
  virtual ParameterValue ToStorage(const ParameterDescriptor* descriptor,
                                   const ParameterValue& value) const = 0;
  virtual ParameterValue FromStorage(const ParameterDescriptor* descriptor,
                                     const ParameterValue& stored) const = 0;
};

// Maps an in-memory enum (entry index) to a message enum (entry value).
template <typename MessageEnum, typename MemoryEnum, std::size_t N>
class TableMappingStorageConverter : public ParameterStorageConverter {
 public:
  constexpr explicit TableMappingStorageConverter(const std::int32_t (&table)[N]) {
    for (std::size_t i = 0; i < N; ++i) table_[i] = table[i];
  }

  // Kinds outside the table, and values that are not int32, store as entry 0.
  std::int32_t ToMessageValue(std::int64_t kind) const {
    return kind >= 0 && kind < static_cast<std::int64_t>(N) ? table_[kind] : table_[0];
  }
  std::int32_t FromMessageValue(std::int32_t stored) const {
    for (std::size_t k = 0; k < N; ++k) {
      if (table_[k] == stored) return static_cast<std::int32_t>(k);
    }
    return 0;
  }

  ParameterValue ToStorage(const ParameterDescriptor*, const ParameterValue& value) const override {
    const std::int64_t kind = value.GetKind() == ParameterValue::Int32 ? value.GetInt32OrZero() : 0;
    return ParameterValue::FromInt32(ToMessageValue(kind));
  }
  ParameterValue FromStorage(const ParameterDescriptor*,
                             const ParameterValue& stored) const override {
    return ParameterValue::FromInt32(FromMessageValue(stored.GetInt32OrZero()));
  }

 private:
  std::int32_t table_[N] = {};
};

// In-memory parameter kinds to the message's ParameterDescriptor.Type.
class ParameterTypeStorageConverter
    : public TableMappingStorageConverter<RiraDarazireZirarir::ParameterDescriptor_Type,
                                          ParameterDescriptor::ParameterType, 9> {
 public:
  constexpr ParameterTypeStorageConverter() : TableMappingStorageConverter(kTable) {}

  static const ParameterTypeStorageConverter& GetInstance();
  static std::int32_t MessageValueOf(std::int64_t kind) {
    return GetInstance().ToMessageValue(kind);
  }
  static std::int32_t KindOf(std::int32_t messageValue) {
    return GetInstance().FromMessageValue(messageValue);
  }

 private:
  static constexpr std::int32_t kTable[9] = {0, 1, 2, 3, 4, 5, 8, 6, 7};
};

// The stored form of the value is the value itself.
class GenericParameterStorageConverter : public ParameterStorageConverter {
 public:
  ParameterValue ToStorage(const ParameterDescriptor*, const ParameterValue& value) const override {
    return value;
  }
  ParameterValue FromStorage(const ParameterDescriptor*,
                             const ParameterValue& stored) const override {
    return stored;
  }

  static const GenericParameterStorageConverter& GetInstance();
};

}  // namespace Rivaze
