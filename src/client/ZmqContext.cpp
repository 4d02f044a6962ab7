#include "client/ZmqContext.h"

#include <atomic>
#include <mutex>

namespace Rivaze::API {

namespace {
// The lock makes a first use from two threads at once safe; the pointer is
// atomic so the common path takes no lock.
std::mutex& CreationMutex() {
  static std::mutex mutex;
  return mutex;
}
std::atomic<ZmqContext*> instance{nullptr};
}  // namespace

ZmqContext::ZmqContext() : context_(1, 1023) {}

ZmqContext::~ZmqContext() {
  ZmqContext* self = this;
  instance.compare_exchange_strong(self, nullptr);
  context_.close();
}

zmq::context_t& ZmqContext::Instance() {
  ZmqContext* current = instance.load();
  if (current == nullptr) {
    std::lock_guard<std::mutex> lock(CreationMutex());
    current = instance.load();
    if (current == nullptr) {
      current = new ZmqContext();
      instance.store(current);
    }
  }
  return current->context_;
}

}  // namespace Rivaze::API
