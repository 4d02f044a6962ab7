#pragma once

#include <string>

#include "Database/SoundList.pb.h"
#include "products/ProductError.h"

namespace Rivaze::Velorin {

// Given the bytes of a library record (a SoundListBundle) that does not
// parse, finds the first program that breaks it and its slot, so the user
// learns which program is lost. Falls back to a general message.
ProductError DiagnoseBundleRecord(const std::string& record, const std::string& what);

// Reads record `index` (0-based, after the header) of a container file as
// raw bytes and diagnoses it as above.
ProductError DiagnoseBundleRecordInFile(const std::string& path, const char* type, int index,
                                        const std::string& what);

// The error for a text field that is not valid UTF-8, found at `field_path`
// ("item[3].info.name") in `bundle`: names the program and its slot.
ProductError InvalidBundleText(const RiraDarazireZirarir::SoundListBundle& bundle,
                               const std::string& field_path, const std::string& what);

}  // namespace Rivaze::Velorin
