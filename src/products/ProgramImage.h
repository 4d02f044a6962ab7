#pragma once

#include <string>

#include "Bank/Performance.pb.h"
#include "Storage/ObjectInfo.pb.h"
#include "model/CodedStreams.h"
#include "products/ProductError.h"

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

// Refuses (false) a program whose text fields no reader would accept.
bool CheckProgramWritable(const RiraDarazireZirarir::Performance& performance,
                          const RiraDarazireZirarir::ObjectInfo& info, ProductError* error);

}  // namespace Rivaze::Velorin
