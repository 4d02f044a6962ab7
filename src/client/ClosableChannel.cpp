/*
 * Wraps a transport channel in a shared_ptr that Close swaps out under the exclusive lock. Each
 * call copies the pointer under a shared lock and sends through its copy, so a racing Close never
 * destroys the channel under that call. With the pointer null, a call ends on the spot as
 * TERMINATED with kClosedText.
 */
#include "client/ClosableChannel.h"

#include <mutex>

#include "zmqrpc/rpc.h"

namespace Rivaze {

ClosableChannel::ClosableChannel(std::unique_ptr<zmqrpc::rpc_channel> inner)
    : inner_(std::move(inner)) {}

ClosableChannel::~ClosableChannel() { Close(); }

void ClosableChannel::Close() {
  std::shared_ptr<zmqrpc::rpc_channel> closing;
  {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    // Only the swap is locked; close() runs after the lock is released, so completions it triggers
    // may call IsClosed or make new calls without blocking on mutex_. A repeated Close swaps out
    // null and does nothing.
    closing.swap(inner_);
  }
  // Ends the calls still waiting for an answer; the channel itself goes
  // with the last of them.
  if (closing) closing->close();
}

bool ClosableChannel::IsClosed() const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  return inner_ == nullptr;
}

bool ClosableChannel::PeerWentAway() const {
  std::shared_ptr<zmqrpc::rpc_channel> inner;
  {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    inner = inner_;
  }
  // A closed channel reports false, not the peer's state.
  return inner != nullptr && inner->peer_went_away();
}

void ClosableChannel::EndAsClosed(zmqrpc::rpc* call, zmqrpc::closure* done) {
  // The outcome is set before the completion is signalled, so a synchronous waiter wakes to a
  // finished call; done then runs on this thread.
  call->set_outcome(zmqrpc::status::TERMINATED, kClosedText);
  call->completion().signal();
  if (done != nullptr) done->run();
}

template <typename Send>
void ClosableChannel::Forward(zmqrpc::rpc* call, zmqrpc::closure* done, Send&& send) {
  std::shared_ptr<zmqrpc::rpc_channel> inner;
  {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    inner = inner_;
  }
  if (inner) {
    // Runs outside the lock on this call's own reference.
    send(*inner);
  } else {
    EndAsClosed(call, done);
  }
}

void ClosableChannel::call_method(const std::string& service_name,
                                  const google::protobuf::MethodDescriptor* method,
                                  const google::protobuf::Message& request,
                                  google::protobuf::Message* response, zmqrpc::rpc* call,
                                  zmqrpc::closure* done) {
  Forward(call, done, [&](zmqrpc::rpc_channel& inner) {
    inner.call_method(service_name, method, request, response, call, done);
  });
}

void ClosableChannel::call_method_raw(const std::string& service_name,
                                      const std::string& method_name, const std::string& request,
                                      std::string* response, zmqrpc::rpc* call,
                                      zmqrpc::closure* done) {
  Forward(call, done, [&](zmqrpc::rpc_channel& inner) {
    inner.call_method_raw(service_name, method_name, request, response, call, done);
  });
}

}  // namespace Rivaze
