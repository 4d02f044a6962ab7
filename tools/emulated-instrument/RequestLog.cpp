/*
 * Records each request line in memory and, once OpenFile has succeeded, also appends it to a file.
 * A single mutex guards both the lines and the file. Clear empties only the in-memory lines.
 */
#include "RequestLog.h"

#include <algorithm>
#include <stdexcept>

namespace Emulator {

void RequestLog::OpenFile(const std::string& path) {
  std::lock_guard lock(mutex_);
  file_.close();
  // Clearing the stream's error state ensures the check below reflects only this open, not a
  // previous failure.
  file_.clear();
  file_.open(path, std::ios::out | std::ios::app);
  if (!file_) throw std::runtime_error("cannot open the request log \"" + path + "\"");
}

void RequestLog::Append(const std::string& line) {
  std::lock_guard lock(mutex_);
  lines_.push_back(line);
  // std::endl flushes the file after each line.
  if (file_.is_open()) file_ << line << std::endl;
}

std::vector<std::string> RequestLog::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

int RequestLog::Count(const std::string& line) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count(lines_.begin(), lines_.end(), line));
}

void RequestLog::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace Emulator
