// The proxy's parent: set by the parent that resolves it as a child, or
// asked for by the id its digest names.

#include <mutex>

#include "client/Client.h"
#include "client/RemoteProxy.h"

namespace Rivaze {

namespace {

// One for all proxies: a parent writes its children's parent pointers.
std::mutex& ParentLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

void RemoteProxy::AdoptChild(Object* child) {
  auto* proxy = dynamic_cast<RemoteProxy*>(child);
  if (proxy == nullptr) return;
  std::lock_guard<std::mutex> lock(ParentLock());
  proxy->parent_ = this;
}

void RemoteProxy::ForgetParent(Object* child, const Object* parent) {
  auto* proxy = dynamic_cast<RemoteProxy*>(child);
  if (proxy == nullptr) return;
  std::lock_guard<std::mutex> lock(ParentLock());
  if (proxy->parent_ == parent) proxy->parent_ = nullptr;
}

Object* RemoteProxy::GetParent() const {
  {
    std::lock_guard<std::mutex> lock(ParentLock());
    if (parent_ != nullptr) return parent_;
  }
  const std::vector<std::int64_t> ids = GetParentIds();
  if (ids.empty()) return nullptr;
  // Looked up without a lock: it may ask the instrument.
  boost::intrusive_ptr<Object> parent = GetClient()->GetObjectById(GetSession(), ids.front());
  boost::intrusive_ptr<Object> previous;
  std::lock_guard<std::recursive_mutex> objectLock(objectLock_);
  std::lock_guard<std::mutex> lock(ParentLock());
  // Another thread, or the parent itself, may have set it meanwhile.
  if (parent_ != nullptr) return parent_;
  previous.swap(parentReference_);
  parentReference_ = parent;
  parent_ = parent.get();
  return parent_;
}

void RemoteProxy::ReleaseParentReference() {
  boost::intrusive_ptr<Object> parent;
  {
    std::lock_guard<std::recursive_mutex> objectLock(objectLock_);
    parent.swap(parentReference_);
    std::lock_guard<std::mutex> lock(ParentLock());
    if (parent_ == parent.get()) parent_ = nullptr;
  }
}

}  // namespace Rivaze
