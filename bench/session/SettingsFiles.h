#pragma once

#include <string>
#include <vector>

namespace librarian::bench {

// A preferences file the program may find at a start.
struct SettingsFile {
  std::string name;
  std::string bytes;
};

// Files up to the size the program reads, each heavy where a reader of them
// could be slow: the program's own settings at their longest, values made of
// what the writer escapes longest, thousands of small values (far more
// settings than the program keeps), a file made by hand that the program
// writes again in its own form, a quarter megabyte of attribute names, and a
// file that is no settings document at all.
std::vector<SettingsFile> SettingsFilesUpToTheLimit();

}  // namespace librarian::bench
