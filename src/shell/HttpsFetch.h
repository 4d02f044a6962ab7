#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace Rivaze::Common {

// One GET of an https:// resource with libcurl's multi interface, which any
// thread can end at once (Cancel) in every phase: the name lookup (curl's
// resolver thread is let go rather than waited for), the connect, the TLS
// handshake, the wait for the answer and the body. Redirects are curl's:
// at most `maxRedirects`, to https:// only (an address of any other scheme
// is refused before anything is sent to it), a Location relative or
// protocol-relative resolved against the address it came from. The whole
// read has a bound of its own, so a server that sends just fast enough for
// the low-speed rule cannot hold it for long either.
class HttpsFetch {
 public:
  // The longest a whole read may take, redirects included.
  static constexpr int kWholeReadMs = 60000;

  struct Limits {
    // To make the connection; the same in seconds is the time the transfer
    // may stay below `minBytesPerSecond` (0: no such rule).
    int timeoutMs = 10000;
    long minBytesPerSecond = 100;
    int wholeReadMs = kWholeReadMs;
    std::size_t maxBytes = 1024 * 1024;
    int maxRedirects = 3;
  };

  struct Result {
    enum class Outcome {
      kBody,      // the answer's status was 200: `bytes` is its body
      kStatus,    // the last answer's status was another (`status`)
      kTooLarge,  // more than `maxBytes`
      kTooManyRedirects,
      kRedirectRefused,  // a redirect to an address that is not https://
      kTooLong,          // not read within `wholeReadMs`
      kCancelled,
      kFailed,  // no answer: `error` says why
    };
    Outcome outcome = Outcome::kFailed;
    long status = 0;
    std::string bytes;
    std::string error;
  };

  // `trustedCertificates`: a PEM file that takes the place of the system's
  // trust store; empty for the system's. Only tests give one.
  explicit HttpsFetch(std::string trustedCertificates = {});
  ~HttpsFetch();
  HttpsFetch(const HttpsFetch&) = delete;
  HttpsFetch& operator=(const HttpsFetch&) = delete;

  // One fetch at a time. An address that is not https:// is refused, and
  // so is every fetch when libcurl refuses one of its settings (one too old
  // for the https-only rule, say).
  Result Get(const std::string& address, const Limits& limits);

  // Ends the fetch under way at once, and any later one before it starts.
  void Cancel();

 private:
  std::string trusted_certificates_;
  void* multi_;  // CURLM*, made with the object so Cancel can always reach it
  std::atomic<bool> cancelled_{false};
};

}  // namespace Rivaze::Common
