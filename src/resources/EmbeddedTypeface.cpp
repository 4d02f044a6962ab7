/*
 * Loads an embedded font resource by name into a Font. A missing, empty or unloadable resource
 * gives a default Font instead.
 */
#include "resources/EmbeddedTypeface.h"

#include "resources/BinaryData.h"

namespace Rivaze::Common {

juce::Font LoadEmbeddedTypeface(const char* resourceName) {
  int size = 0;
  const char* data = BinaryData::getNamedResource(resourceName, size);
  if (data == nullptr || size <= 0) return juce::Font();
  const juce::Typeface::Ptr typeface =
      juce::Typeface::createSystemTypefaceFor(data, static_cast<size_t>(size));
  if (typeface == nullptr) return juce::Font();
  return juce::Font(typeface);
}

}  // namespace Rivaze::Common
