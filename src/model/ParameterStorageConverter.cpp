/*
 * Each converter is a function-local static, so it is built on its first use, and the language
 * makes that first construction thread-safe.
 */
#include "model/ParameterStorageConverter.h"

namespace Rivaze {

const ParameterTypeStorageConverter& ParameterTypeStorageConverter::GetInstance() {
  static const ParameterTypeStorageConverter instance;
  return instance;
}

const GenericParameterStorageConverter& GenericParameterStorageConverter::GetInstance() {
  static const GenericParameterStorageConverter instance;
  return instance;
}

}  // namespace Rivaze
