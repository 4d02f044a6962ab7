#pragma once

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

namespace Rivaze {

// A list of named entries that map one descriptor onto another; looked up by name.
class ParameterDescriptorRemapping {
 public:
  struct Entry {
    std::string name;
  };

  void AddEntry(boost::shared_ptr<Entry> entry) { entries_.push_back(std::move(entry)); }

  // The first entry with that name, or empty.
  boost::shared_ptr<Entry> FindEntry(const std::string& name) const {
    for (const auto& entry : entries_) {
      if (entry && entry->name == name) return entry;
    }
    return {};
  }

 private:
  std::vector<boost::shared_ptr<Entry>> entries_;
};

}  // namespace Rivaze
