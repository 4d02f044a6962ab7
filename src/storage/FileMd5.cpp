/*
 * Computes a file's MD5 by feeding fixed-size chunks from BinaryFileRead into a Poco MD5Engine. An
 * optional FileProgress hears about each chunk and can stop the loop early.
 */
#include "storage/FileMd5.h"

#include <algorithm>
#include <vector>

#include <Poco/MD5Engine.h>

#include "storage/BinaryFileRead.h"
#include "storage/FileHelpers.h"

namespace Rivaze {

bool ComputeFileMd5(const Poco::Path& path, std::uint8_t digest[16], FileProgress* progress,
                    int pauseMs) {
  // 0x20000 bytes is 128 KiB, so a 300000-byte file is read as 131072, 131072 and 37856 bytes.
  constexpr std::int64_t kChunk = 0x20000;
  try {
    Poco::MD5Engine engine;
    BinaryFileRead file;
    if (!file.Open(path.toString())) return false;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(kChunk));
    std::int64_t remaining = file.GetSize();
    // Cancel is checked only between chunks, and a cancelled run still returns true with the
    // digest of the bytes read so far.
    while (remaining >= 1 && (progress == nullptr || !progress->cancel)) {
      const std::int64_t n = std::min(remaining, kChunk);
      if (!file.Read(buffer.data(), n)) return false;
      engine.update(buffer.data(), static_cast<unsigned>(n));
      remaining -= n;
      if (progress != nullptr) {
        progress->doneBytes += static_cast<std::uint64_t>(n);
        // doneBytes is added to and never reset here; an expectedBytes of zero reports 0 instead
        // of dividing by zero.
        const float fraction =
            progress->expectedBytes == 0
                ? 0.0f
                : static_cast<float>(static_cast<double>(progress->doneBytes) /
                                     static_cast<double>(progress->expectedBytes));
        progress->OnProgress(fraction);
        if (pauseMs != 0) SleepMilliseconds(pauseMs);
      }
    }
    file.Close();
    const Poco::DigestEngine::Digest& result = engine.digest();
    std::copy(result.begin(), result.end(), digest);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace Rivaze
