#pragma once

#include <string>

#include "Bank/Performance.pb.h"
#include "Storage/ObjectInfo.pb.h"
#include "products/ProductError.h"
#include "storage/CodedStreams.h"

namespace Rivaze::Velorin {

// One program as a data-file image: header, the Performance record, then
// the ObjectInfo record. Transfer buffers carry it with payload type
// "Performance", program files with ".vlrprogram"; both are version 2.

// Reads an image from `input`. Both records must be whole and parse; on
// failure the targets are left as they were and `error` says why (and names
// the slot when the ObjectInfo record could still be read).
bool ReadProgramImage(CodedStreamInput& input, const char* type,
                      RiraDarazireZirarir::Performance& performance,
                      RiraDarazireZirarir::ObjectInfo& info, ProductError* error = nullptr);

bool ReadProgramImageFromBuffer(const std::string& buffer, const char* type,
                                RiraDarazireZirarir::Performance& performance,
                                RiraDarazireZirarir::ObjectInfo& info,
                                ProductError* error = nullptr);

// Appends the image of a program to `buffer`; or writes it as the file
// `path`, replacing it only once complete. A program whose text no reader
// would accept is refused, and `error` names the field.
bool WriteProgramImageToBuffer(std::string& buffer, const char* type,
                               const RiraDarazireZirarir::Performance& performance,
                               const RiraDarazireZirarir::ObjectInfo& info,
                               ProductError* error = nullptr);
bool WriteProgramImageFile(const std::string& path, const char* type,
                           const RiraDarazireZirarir::Performance& performance,
                           const RiraDarazireZirarir::ObjectInfo& info,
                           ProductError* error = nullptr);

}  // namespace Rivaze::Velorin
