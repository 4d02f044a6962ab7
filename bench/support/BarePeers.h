#pragma once

// The bare ZeroMQ ends the benchmarks measure against. Each lives in a
// context of its own (its own I/O thread), as the client and the instrument
// are two processes: a shared context would let one I/O thread carry the
// bytes to itself, which no client can do.
//
// Both speak the transport's frames, so the ROUTER does the same work for the
// project's client and for a bare DEALER: a request is identity, delimiter,
// event id, header, payload; an answer is delimiter, event id, an empty (OK)
// header and the payload.

#include <zmq.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "zmqrpc/proto/zmqrpc.pb.h"

namespace librarian::bench {

// The header frame the transport sends for `service`.`method`.
inline std::string RequestHeader(const std::string& service, const std::string& method) {
  zmqrpc::rpc_request_header header;
  header.set_service(service);
  header.set_method(method);
  return header.SerializeAsString();
}

// A ROUTER on 127.0.0.1 answering on a thread of its own: `payload` gives the
// answer's payload for a request's header and payload frames. The answer is
// sent without copying what `payload` returns, which must outlive the router.
class BareRouter {
 public:
  using Payload = std::function<const std::string&(const zmq::message_t& header,
                                                   const zmq::message_t& payload)>;

  explicit BareRouter(Payload payload, const std::string& endpoint = "tcp://127.0.0.1:*")
      : payload_(std::move(payload)), router_(context_, zmq::socket_type::router) {
    router_.set(zmq::sockopt::linger, 0);
    // Wakes now and then to see whether it is to stop.
    router_.set(zmq::sockopt::rcvtimeo, 50);
    router_.bind(endpoint);
    endpoint_ = router_.get(zmq::sockopt::last_endpoint);
    thread_ = std::thread([this] { Serve(); });
  }
  ~BareRouter() {
    stop_ = true;
    thread_.join();
  }
  BareRouter(const BareRouter&) = delete;
  BareRouter& operator=(const BareRouter&) = delete;

  const std::string& endpoint() const { return endpoint_; }

 private:
  void Serve() {
    std::vector<zmq::message_t> request(5);
    while (!stop_) {
      std::size_t count = 0;
      bool more = true;
      while (more) {
        zmq::message_t& frame = count < request.size() ? request[count] : request.back();
        if (!router_.recv(frame)) break;  // timed out between messages
        ++count;
        more = frame.more();
      }
      // Identity, delimiter, event id, header, payload; anything else is not
      // a request of the transport's.
      if (count != 5 || more) continue;
      const std::string& answer = payload_(request[3], request[4]);
      zmq::message_t header;
      zmq::message_t body(const_cast<char*>(answer.data()), answer.size(), nullptr);
      router_.send(request[0], zmq::send_flags::sndmore);
      router_.send(request[1], zmq::send_flags::sndmore);
      router_.send(request[2], zmq::send_flags::sndmore);
      router_.send(header, zmq::send_flags::sndmore);
      router_.send(body, zmq::send_flags::none);
    }
  }

  Payload payload_;
  zmq::context_t context_;
  zmq::socket_t router_;
  std::string endpoint_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A DEALER that makes one call at a time as the transport frames it, and
// waits for the answer, 10 s at most.
class BareDealer {
 public:
  explicit BareDealer(const std::string& endpoint) : dealer_(context_, zmq::socket_type::dealer) {
    dealer_.set(zmq::sockopt::linger, 0);
    dealer_.set(zmq::sockopt::rcvtimeo, 10000);
    dealer_.connect(endpoint);
  }

  // Sends the request and returns the size of the answer's payload, or -1
  // when the answer is not one or none came in time.
  std::int64_t Call(const std::string& header, const std::string& payload) {
    ++event_id_;
    dealer_.send(zmq::message_t(), zmq::send_flags::sndmore);
    dealer_.send(zmq::buffer(&event_id_, sizeof event_id_), zmq::send_flags::sndmore);
    dealer_.send(zmq::buffer(header), zmq::send_flags::sndmore);
    dealer_.send(zmq::buffer(payload), zmq::send_flags::none);
    std::int64_t size = -1;
    int frames = 0;
    zmq::message_t frame;
    do {
      if (!dealer_.recv(frame)) return -1;
      if (++frames == 4) size = static_cast<std::int64_t>(frame.size());
    } while (frame.more());
    return frames == 4 ? size : -1;
  }

 private:
  zmq::context_t context_;
  zmq::socket_t dealer_;
  std::uint64_t event_id_ = 0;
};

}  // namespace librarian::bench
