/*
 * Guards the path and ancestor ids with one mutex and the reference count with another, so readers
 * get whole copies on any thread.
 */
#include "client/RemoteObject.h"

#include "client/Client.h"

namespace Rivaze {

std::string RemoteObject::GetFullPath() const {
  std::lock_guard<std::mutex> lock(pathMutex_);
  return fullPath_;
}

void RemoteObject::SetFullPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(pathMutex_);
  fullPath_ = path;
}

std::vector<std::int64_t> RemoteObject::GetParentIds() const {
  std::lock_guard<std::mutex> lock(pathMutex_);
  return parentIds_;
}

void RemoteObject::SetParentIds(std::vector<std::int64_t> ids) {
  std::lock_guard<std::mutex> lock(pathMutex_);
  parentIds_ = std::move(ids);
}

void RemoteObject::AddReference() {
  std::lock_guard<std::mutex> lock(referenceMutex_);
  ++referenceCount_;
}

bool RemoteObject::TryAddReference() {
  std::lock_guard<std::mutex> lock(referenceMutex_);
  if (released_) return false;
  ++referenceCount_;
  return true;
}

bool RemoteObject::IsReleased() const {
  std::lock_guard<std::mutex> lock(referenceMutex_);
  return released_;
}

std::int32_t RemoteObject::GetReferenceCount() const {
  std::lock_guard<std::mutex> lock(referenceMutex_);
  return referenceCount_;
}

void RemoteObject::ReleaseReference() {
  {
    std::lock_guard<std::mutex> lock(referenceMutex_);
    // The count never goes below zero. Only the call that leaves it at zero while released_ is
    // still false goes on, so the teardown runs once.
    if (referenceCount_ > 0) --referenceCount_;
    if (referenceCount_ > 0 || released_) return;
    released_ = true;
  }
  // Without a client, the proxy is deleted here at once.
  if (client_ == nullptr) {
    delete this;
    return;
  }
  // Taken out of message delivery and the directory first, then handed to the client for deletion.
  client_->RemoveServerMessageListener(GetId(), this);
  client_->UnregisterObject(this);
  client_->ScheduleDeletion(this);
}

}  // namespace Rivaze
