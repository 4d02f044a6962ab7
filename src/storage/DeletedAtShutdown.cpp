#include "storage/DeletedAtShutdown.h"

#include <algorithm>
#include <list>
#include <mutex>

namespace Rivaze {
namespace {

struct Registry {
  std::list<DeletedAtShutdown*> entries;
  // Recursive: a destructor run by DeleteAll unregisters itself on the same thread.
  std::recursive_mutex lock;
};

// The first registration may come from any thread, and DeleteAll frees the
// registry for a later use to make anew: both under this lock. A std::mutex
// is constant-initialized, so it is ready before any static constructor runs.
std::mutex registryCreation;
Registry* registry = nullptr;

Registry& GetRegistry() {
  std::lock_guard<std::mutex> guard(registryCreation);
  if (registry == nullptr) registry = new Registry;
  return *registry;
}

}  // namespace

DeletedAtShutdown::DeletedAtShutdown() {
  Registry& r = GetRegistry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  r.entries.push_back(this);
}

DeletedAtShutdown::~DeletedAtShutdown() {
  Registry& r = GetRegistry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  const auto it = std::find(r.entries.begin(), r.entries.end(), this);
  if (it != r.entries.end()) r.entries.erase(it);
}

void DeletedAtShutdown::DeleteAll() {
  Registry& r = GetRegistry();
  for (;;) {
    std::unique_lock<std::recursive_mutex> guard(r.lock);
    if (r.entries.empty()) break;
    DeletedAtShutdown* oldest = r.entries.front();
    delete oldest;  // its destructor leaves the list under the same lock
  }
  std::lock_guard<std::mutex> guard(registryCreation);
  delete registry;
  registry = nullptr;
}

}  // namespace Rivaze
