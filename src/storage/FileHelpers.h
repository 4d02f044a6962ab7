#pragma once

#include <string>
#include <string_view>

namespace Rivaze {

// Opens a regular file for writing in byte mode, creating it when missing
// (mode 0666 before the umask), never waiting on the way: a folder, a FIFO, a
// socket or a device gives -1 (errno EINVAL), as does a file that cannot be
// opened.
int OpenFileForWriting(const char* utf8Path, bool truncate);

// Opens a regular file read-only in byte mode, never waiting on the way: a
// folder, a FIFO, a socket or a device gives -1 (errno EINVAL), as does a
// file that cannot be opened.
int OpenFileForReading(const char* utf8Path);

// Writes every byte of `bytes` to `fd` through FileCalls, going on with the
// rest after a short write. False, with errno set, when a write fails (a full
// disk: ENOSPC) or writes nothing.
bool WriteAllBytes(int fd, std::string_view bytes);

// Makes sure the folder of a file path exists: creates it and every missing
// folder above it with createFolders, else only checks. A bare file name needs
// no folder.
bool PrepareFolderForFile(const std::string& path, bool createFolders);

// Suspends the calling thread; an interrupted sleep carries on for the rest.
void SleepMilliseconds(int milliseconds);

// Paths stay UTF-8 on this platform; the wide form exists for callers that
// show or compare names in UTF-32/UTF-16 units. Invalid sequences become U+FFFD.
std::wstring Utf8ToWide(const char* utf8);

}  // namespace Rivaze
