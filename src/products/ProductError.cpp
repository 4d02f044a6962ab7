/*
 * Builds error prefixes and hands errors to optional out-parameters.
 */
#include "products/ProductError.h"

namespace Rivaze::Velorin {

std::string DescribeProgram(const ProductError& error) {
  std::string text;
  if (error.item) text = "program " + std::to_string(*error.item + 1);
  if (error.slot) {
    // Item 17 with slot 17 gives "program 18 (slot 17)"; a slot alone gives "slot 17".
    text += (text.empty() ? "slot " : " (slot ") + std::to_string(*error.slot);
    if (error.item) text += ")";
  }
  return text;
}

bool Fail(ProductError* out, ProductError error) {
  if (out != nullptr) *out = std::move(error);
  return false;
}

}  // namespace Rivaze::Velorin
