#include "SettingsFiles.h"

#include <climits>

#include "shell/KeptSettings.h"
#include "shell/Preferences.h"

namespace librarian::bench {
namespace {

using Rivaze::Common::KeepSettingsOf;
using Rivaze::Common::PreferenceDefaults;

// Where the program reads no more.
constexpr std::size_t kLimit = 256 * 1024;

std::string Repeated(const std::string& piece, std::size_t count) {
  std::string text;
  text.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}

// (Appended piece by piece: GCC 12 warns of an overlap that is none where a
// literal is put before a temporary string.)
std::string Numbered(const char* prefix, int i) {
  std::string name = prefix;
  name += std::to_string(i);
  return name;
}

std::string Value(const std::string& name, const std::string& val) {
  std::string value = "<VALUE name=\"";
  value += name;
  value += "\" val=\"";
  value += val;
  value += "\"/>";
  return value;
}

// The program's own settings at their longest: a path of PATH_MAX - 1
// quotes wherever it keeps a path, a 4096-character text elsewhere.
std::string OwnAtTheirLongest() {
  std::string values;
  for (const auto& own : PreferenceDefaults()) {
    if (own.value.isBool()) {
      values += Value(own.key, "1");
    } else if (own.value.isInt()) {
      values += Value(own.key, "-2147483648");
    } else if (own.path) {
      values += Value(own.key, Repeated("&quot;", PATH_MAX - 1));
    } else {
      values += Value(own.key, std::string(4096, 'x'));
    }
  }
  return values;
}

// The file the program writes for these settings, or nothing when it would
// not keep them.
std::string Written(const std::string& values) {
  std::string document = "<PROPERTIES>";
  document += values;
  document += "</PROPERTIES>";
  const auto settings = KeepSettingsOf(document);
  if (!settings) return {};
  return std::string(static_cast<const char*>(settings->written.getData()),
                     settings->written.getSize());
}

// `values`, then as many of `more(0)`, `more(1)`, ... as the file the
// program writes from them holds within the limit, in the program's form.
std::string UpToTheLimit(const std::string& values, std::string (*more)(int)) {
  const auto with = [&](int count) {
    std::string text = values;
    for (int i = 0; i < count; ++i) text += more(i);
    return Written(text);
  };
  int fits = 0;
  int fitsNot = 1;
  while (!with(fitsNot).empty()) fits = fitsNot, fitsNot *= 2;
  while (fitsNot - fits > 1) {
    const int middle = (fits + fitsNot) / 2;
    (with(middle).empty() ? fitsNot : fits) = middle;
  }
  return with(fits);
}

std::string QuotesValue(int i) { return Value(Numbered("Quotes", i), Repeated("&quot;", 4000)); }

std::string SmallValue(int i) { return Value(Numbered("S", i), "1"); }

}  // namespace

std::vector<SettingsFile> SettingsFilesUpToTheLimit() {
  std::vector<SettingsFile> files;
  files.push_back({"own settings at their longest", Written(OwnAtTheirLongest())});
  files.push_back({"quotes up to the limit", UpToTheLimit(OwnAtTheirLongest(), QuotesValue)});
  // Far more settings than the program keeps: it keeps the first few
  // hundred and writes them again in its own form.
  std::string small = "<PROPERTIES>";
  for (int i = 0; small.size() < kLimit - 100; ++i) small += SmallValue(i);
  small += "</PROPERTIES>";
  files.push_back({"small values up to the limit", small});

  // As large as a file made by hand that the program keeps gets, once its
  // own settings are counted at their longest.
  std::string byHand = "<PROPERTIES>";
  for (int i = 0; byHand.size() < 90 * 1024; ++i)
    byHand += Value(Numbered("Setting", i), std::string(40, 'v'));
  byHand += "</PROPERTIES>";
  files.push_back({"made by hand", byHand});

  std::string names = "<PROPERTIES><junk";
  for (int i = 0; names.size() < kLimit - 100; ++i) {
    names += Numbered(" n", i);
    names += "=''";
  }
  names += "/></PROPERTIES>";
  files.push_back({"attribute names up to the limit", names});

  std::string deep = "<PROPERTIES>";
  deep += Repeated("<V>", (kLimit - 20) / 3);
  files.push_back({"no settings document", deep});
  return files;
}

}  // namespace librarian::bench
