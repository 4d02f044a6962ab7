#include "browser/DistinctFileNames.h"

#include <map>
#include <set>
#include <string>

#include "resources/FileNameStrings.h"

namespace Rivaze::Rerur {

juce::String NumberedFileName(const juce::String& numbered, int n) {
  if (n <= 1) return numbered;
  const juce::String count = " (" + juce::String(n) + ")";
  const int dot = numbered.lastIndexOfChar('.');
  if (dot < 0) return numbered + count;
  return numbered.substring(0, dot) + count + numbered.substring(dot);
}

std::vector<juce::String> DistinctFileNames(const std::vector<ProgramFileName>& names) {
  // Told apart by the bytes the system gets: two texts can give the same
  // bytes (a stand-in and the byte it keeps).
  std::map<std::string, int> sharers;
  for (const auto& name : names) ++sharers[Common::BytesOfFileName(name.own)];
  // Every name kept is reserved first, so no program renamed for a
  // collision takes the name of one that keeps its own.
  std::set<std::string> taken;
  for (const auto& [bytes, count] : sharers)
    if (count == 1) taken.insert(bytes);

  std::vector<juce::String> distinct;
  distinct.reserve(names.size());
  for (const auto& name : names) {
    if (sharers[Common::BytesOfFileName(name.own)] == 1) {
      distinct.push_back(name.own);
      continue;
    }
    juce::String candidate;
    for (int n = 1;; ++n) {
      candidate = NumberedFileName(name.numbered, n);
      if (taken.insert(Common::BytesOfFileName(candidate)).second) break;
    }
    distinct.push_back(candidate);
  }
  return distinct;
}

}  // namespace Rivaze::Rerur
