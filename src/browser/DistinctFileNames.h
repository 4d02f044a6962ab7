#pragma once

#include <vector>

#include <juce_core/juce_core.h>

namespace Rivaze::Rerur {

// A program's file name when several programs go into one folder together:
// the name its file takes alone, and that name with the program's number in
// front whatever the name begins with.
struct ProgramFileName {
  juce::String own;
  juce::String numbered;
};

// The names of programs written into one folder together, in the order
// given, no two naming the same file (on Linux, no two of the same bytes).
// A program keeps its own name unless another program's own name is the
// same: those take their numbered names, and one whose numbered name is
// taken as well takes the first free of NumberedFileName's further names.
std::vector<juce::String> DistinctFileNames(const std::vector<ProgramFileName>& names);

// The names a program tries once its own is taken: n = 1 gives the numbered
// name, n = 2, 3, ... the numbered name with " (n)" before the extension.
juce::String NumberedFileName(const juce::String& numbered, int n);

}  // namespace Rivaze::Rerur
