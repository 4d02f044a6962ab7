/*
 * Keeps a serialized snapshot of the library, taken at MarkUnmodified, and reports a change
 * whenever a fresh serialization of the current library differs from it byte for byte.
 */
#include "mainwindow/LibraryChangeTracker.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

namespace Rivaze::Rerur {

std::string LibraryChangeTracker::Image(const Bundle& library) {
  // Deterministic, so equal libraries always give equal bytes.
  std::string bytes;
  {
    google::protobuf::io::StringOutputStream stream(&bytes);
    google::protobuf::io::CodedOutputStream coded(&stream);
    coded.SetSerializationDeterministic(true);
    library.SerializeToCodedStream(&coded);
  }
  return bytes;
}

void LibraryChangeTracker::MarkUnmodified(const Bundle& library) { unmodified_ = Image(library); }

bool LibraryChangeTracker::IsModified(const Bundle& library) const {
  // Serializes the whole library on every call, so the cost grows with the library's size.
  return Image(library) != unmodified_;
}

}  // namespace Rivaze::Rerur
