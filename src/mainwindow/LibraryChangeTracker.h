#pragma once

#include <string>

#include "Database/SoundList.pb.h"

namespace Rivaze::Rerur {

// Whether the library differs from what it was when last saved, loaded,
// reset or received. It compares the programs themselves rather than
// counting edits, so no way of changing the library (an inspector edit, a
// drag, a duplicate, an import, a merge) can slip past it, and undoing a
// change by hand makes the library unmodified again.
class LibraryChangeTracker {
 public:
  using Bundle = RiraDarazireZirarir::SoundListBundle;

  // The library as it is now holds nothing that would be lost.
  void MarkUnmodified(const Bundle& library);
  bool IsModified(const Bundle& library) const;

 private:
  static std::string Image(const Bundle& library);

  std::string unmodified_;
};

}  // namespace Rivaze::Rerur
