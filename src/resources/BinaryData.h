#pragma once

#include <cstdint>

// The resources compiled into the program: pictures, the two fonts, the
// Japanese translation and the initial program, found by resource name (the
// original file name with the extension's dot turned into "_" and other
// punctuation dropped, e.g. "RobotoRegular_ttf").
namespace BinaryData {

constexpr int namedResourceListSize = 58;

// Resource names and original file names, in the same order.
extern const char* const namedResourceList[namedResourceListSize];
extern const char* const originalFilenames[namedResourceListSize];

// The bytes of the resource of that name and their count; null with a size
// of 0 for a null, empty or unknown name.
const char* getNamedResource(const char* resourceNameUTF8, int& dataSizeInBytes);

// The original file name of the resource, or null when there is none.
const char* getNamedResourceOriginalFilename(const char* resourceNameUTF8);

// The 32-bit hash resources are found by: h = h * 31 + c over the name's
// bytes taken as signed chars.
uint32_t HashResourceName(const char* name);

}  // namespace BinaryData
