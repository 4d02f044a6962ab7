#include "zmqrpc/pending_call.h"

namespace zmqrpc {

bool call_registry::add(const std::shared_ptr<pending_call>& call) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  calls_.insert(call);
  return true;
}

void call_registry::remove(const std::shared_ptr<pending_call>& call) {
  std::lock_guard lock(mutex_);
  calls_.erase(call);
}

std::vector<std::shared_ptr<pending_call>> call_registry::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  std::vector<std::shared_ptr<pending_call>> left(calls_.begin(), calls_.end());
  calls_.clear();
  return left;
}

}  // namespace zmqrpc
