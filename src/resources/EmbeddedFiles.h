#pragma once

#include <cstddef>

// The files the build embeds (made by tools/resources); BinaryData.cpp
// orders them into the named resources.
namespace BinaryData::Embedded {

struct File {
  const char* name;
  const char* originalFilename;
  const unsigned char* data;
  std::size_t size;
};

extern const File kFiles[];
extern const std::size_t kFileCount;

}  // namespace BinaryData::Embedded
