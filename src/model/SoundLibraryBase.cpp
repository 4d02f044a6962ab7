/*
 * Implements the library's farewell to its listeners and the sample-collection map, which is read
 * and changed only under its mutex.
 */
#include "model/SoundLibraryBase.h"

namespace Rivaze {

SoundLibraryBase::~SoundLibraryBase() { DetachAllListeners(); }

void SoundLibraryBase::DetachAllListeners() {
  listeners_.ForEach([this](Listener* listener) { listener->OnLibraryDeleted(this); });
}

bool SoundLibraryBase::SetSampleCollectionPreload(const Poco::UUID& collection, bool preload) {
  bool changed = false;
  {
    std::lock_guard<std::mutex> guard(sampleCollectionsMutex_);
    const auto it = sampleCollections_.find(collection);
    if (it != sampleCollections_.end() && it->second.preload != preload) {
      it->second.preload = preload;
      changed = true;
    }
  }
  // The lock is released before the listeners run, so a listener may call GetSampleCollections
  // without deadlocking on the non-recursive mutex.
  if (changed) {
    listeners_.ForEach(
        [&](Listener* l) { l->OnSampleCollectionPreloadChanged(this, collection, preload); });
  }
  return true;
}

std::map<Poco::UUID, SoundLibraryBase::SampleCollectionInfo>
SoundLibraryBase::GetSampleCollections() const {
  std::lock_guard<std::mutex> guard(sampleCollectionsMutex_);
  // Returns a copy, so the caller can read it without holding the lock.
  return sampleCollections_;
}

}  // namespace Rivaze
