/*
 * Sends file writes, syncs and renames through a FileCalls object that can be swapped, and
 * ScopedFileCalls puts a test's object in place and later restores the one before it.
 */
#include "storage/FileCalls.h"

#include <atomic>
#include <cstdio>

#include <unistd.h>

namespace Rivaze {
namespace {

FileCalls systemCalls;
std::atomic<FileCalls*> currentCalls{&systemCalls};

}  // namespace

ssize_t FileCalls::Write(int fd, const void* data, std::size_t size) {
  return ::write(fd, data, size);
}

int FileCalls::Sync(int fd) { return ::fsync(fd); }

int FileCalls::Rename(const char* from, const char* to) { return std::rename(from, to); }

FileCalls& FileCalls::Current() { return *currentCalls.load(); }

// The exchange returns the calls that were in place, and the destructor puts them back.
ScopedFileCalls::ScopedFileCalls(FileCalls& calls) : previous_(currentCalls.exchange(&calls)) {}

ScopedFileCalls::~ScopedFileCalls() { currentCalls.store(previous_); }

}  // namespace Rivaze
