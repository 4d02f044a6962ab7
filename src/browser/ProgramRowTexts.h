#pragma once

#include <juce_core/juce_core.h>

#include "Storage/ObjectInfo.pb.h"

namespace Rivaze::Rerur {

// The 90 characters a shown name, author or note keeps (and the inspector's
// fields accept): space, A-Z, a-z, 0-9 and 27 punctuation marks. Programs
// come from the instrument and from files: anything else is dropped for
// display, the record itself keeps the full text.
extern const juce::String AllowedProgramNameCharacters;

juce::String FilteredProgramText(const std::string& utf8);

// The main categories in order, leaving out empty values and "None",
// joined with ", ".
juce::String CategoryText(const RiraDarazireZirarir::ObjectInfo& info);

}  // namespace Rivaze::Rerur
