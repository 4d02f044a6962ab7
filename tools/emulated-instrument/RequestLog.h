#pragma once

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace Emulator {

// The requests an instrument served, as "Service.Method" lines in arrival
// order; optionally mirrored to a file, flushed per line, so that a test
// driving the program from another process can read it while it runs.
class RequestLog {
 public:
  // Throws std::runtime_error when the file cannot be opened.
  void OpenFile(const std::string& path);

  void Append(const std::string& line);
  std::vector<std::string> Lines() const;
  int Count(const std::string& line) const;
  // Forgets the lines kept in memory; the file keeps them.
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::ofstream file_;
};

}  // namespace Emulator
