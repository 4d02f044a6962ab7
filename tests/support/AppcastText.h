#pragma once

#include <string>

namespace Rivaze::testing {

// Update feeds as the server writes them: an RSS appcast whose items name
// an application, a platform and an enclosure with the version and its
// download address.

inline std::string AppcastEnclosure(const std::string& version,
                                    const std::string& url = "https://example.test/rerur.tar.gz") {
  return "<enclosure sparkle:version=\"" + version + "\" url=\"" + url + "\"/>";
}

inline std::string AppcastItem(const std::string& title, const std::string& category,
                               const std::string& enclosure) {
  return "<item><title>" + title + "</title><category>" + category + "</category>" + enclosure +
         "</item>";
}

inline std::string Appcast(const std::string& items) {
  return "<?xml version=\"1.0\"?><rss "
         "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
         "<channel><title>Updates</title>" +
         items + "</channel></rss>";
}

}  // namespace Rivaze::testing
