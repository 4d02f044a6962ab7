#pragma once

#include <cstdint>

#include <juce_core/juce_core.h>

#include "mainwindow/CommandLineFile.h"

namespace Rivaze::Rerur {

// The largest file the main window reads as each kind. The readers take a
// file whole, so a file far beyond any real one (a valid record followed by
// a gigabyte of anything) would hold the window for as long as it takes to
// read; it is refused before a byte is read instead. A library of 500
// programs is a few megabytes, favorites and global settings a few
// kilobytes; the limits leave ample room above that.
std::int64_t LargestFileOf(DataFileKind kind);

// Empty when `file` may be read as `kind` (a file that does not exist is
// left to the reader to refuse); otherwise the line that says why not.
juce::String OversizeReason(const juce::File& file, DataFileKind kind);

}  // namespace Rivaze::Rerur
