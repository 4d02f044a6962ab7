#pragma once

#include <cstdint>

#include <Poco/Path.h>

#include "storage/FileSystemBase.h"

namespace Rivaze {

// The MD5 digest of a file, read in 128 KiB chunks. A progress object hears
// each chunk and may cancel; then the digest covers only what was read, and
// the caller tells the cases apart by the cancel flag. `pauseMs` sleeps after
// each chunk to leave the disk to others.
bool ComputeFileMd5(const Poco::Path& path, std::uint8_t digest[16], FileProgress* progress,
                    int pauseMs);

}  // namespace Rivaze
