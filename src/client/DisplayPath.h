#pragma once

#include <string>

namespace Rivaze {

// How an object below an ancestor is named to the user: the steps of its
// path after the ancestor's, joined by ": ", without the "Object" and
// "Filter Matrix" steps that only enter what a slot holds, and with list
// indexes counted from 1 ("Tracks: 1: Voice Mode"). Empty when the path is
// no longer than the ancestor's.
std::string DisplayPath(const std::string& fullPath, const std::string& ancestorPath);

}  // namespace Rivaze
