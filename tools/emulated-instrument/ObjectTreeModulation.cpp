// What the instrument's modulation makes of its values at this moment.

#include "ObjectTree.h"

namespace Emulator {

namespace rdz = RiraDarazireZirarir;

// Each requested object path adds one value and each modulation source specifier adds one value,
// in request order. The first path or specifier that fails ends the call with its error, and the
// values already added stay in the response.
rdz::QueryResult ObjectTree::ModulatedValues(
    const rdz::GetModulatedValuesAndSourcesRequest& request,
    rdz::GetModulatedValuesAndSourcesResponse& response) const {
  std::lock_guard lock(mutex_);
  for (const rdz::ObjectPath& path : request.object_path()) {
    const Node* node = Resolve(path);
    if (!node) return rdz::RESULT_NO_OBJECT;
    const auto value = ValueOf(*node);
    // Only a value that converts to an integer is reported, as a float; a missing or non-integer
    // value gives RESULT_WRONG_PARAMETER.
    const auto number = value ? IntegerOf(*value) : std::nullopt;
    if (!number) return rdz::RESULT_WRONG_PARAMETER;
    response.add_object_value(static_cast<float>(*number));
  }
  for (const auto& specifier : request.mod_source_specifier()) {
    const Node* node = Resolve(specifier.reference_path());
    if (!node) return rdz::RESULT_NO_OBJECT;
    const Descriptor* descriptor = descriptors_.Find(node->descriptor);
    if (!descriptor || descriptor->modulation_sources.count(specifier.mod_source()) == 0) {
      return rdz::RESULT_WRONG_PARAMETER;
    }
    // Every valid source gets the same constant, kLfoOutput, whatever object it refers to.
    response.add_mod_source_value(kLfoOutput);
  }
  return rdz::RESULT_OK;
}

}  // namespace Emulator
