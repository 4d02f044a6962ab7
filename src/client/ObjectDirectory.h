#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "model/Object.h"

namespace Rivaze {

class FileSystemBase;
class SoundLibraryBase;

// Where the connected server's objects, services and identity are looked up.
class ObjectDirectory {
 public:
  virtual ~ObjectDirectory() = default;

  virtual boost::intrusive_ptr<Object> GetObjectById(const std::int64_t& id) = 0;
  virtual boost::intrusive_ptr<Object> ResolveObjectPath(const std::string& path) = 0;
  virtual bool GetMultipleDigests(const std::vector<std::string>& paths,
                                  std::vector<boost::intrusive_ptr<Object>>& out) = 0;
  virtual bool GetDeepDigest(const std::string& path,
                             std::vector<boost::intrusive_ptr<Object>>& out) = 0;
  virtual FileSystemBase* GetFileSystem() = 0;
  // Shared, so that a connection lost on another thread cannot delete the
  // library under a transfer that is still using it; null while not connected.
  virtual std::shared_ptr<SoundLibraryBase> GetSoundLibrary() = 0;
  virtual std::string GetServerProductName() = 0;
  virtual std::string GetServerProductNameCode() = 0;
  virtual std::string GetServerProductVersion() = 0;
  virtual std::string GetServerSystemArchitecture() = 0;
  virtual std::string GetServerReservedText() = 0;
};

}  // namespace Rivaze
