#include "shell/HttpsFetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <mutex>

namespace Rivaze::Common {
namespace {

// curl's global state is made once, before the first handle.
CURLM* NewMulti() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return curl_multi_init();
}

CURLM* Multi(void* multi) { return static_cast<CURLM*>(multi); }

struct EasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

// Where the body goes; a body past the limit ends the transfer.
struct Body {
  std::string bytes;
  std::size_t maxBytes = 0;
  bool tooLarge = false;
};

std::size_t Append(char* data, std::size_t size, std::size_t count, void* to) {
  auto& body = *static_cast<Body*>(to);
  const std::size_t length = size * count;
  if (body.bytes.size() + length > body.maxBytes) {
    body.tooLarge = true;
    return 0;
  }
  body.bytes.append(data, length);
  return length;
}

bool IsHttps(const std::string& address) {
  static constexpr char kScheme[] = "https://";
  if (address.size() < sizeof kScheme - 1) return false;
  for (std::size_t i = 0; i < sizeof kScheme - 1; ++i)
    if (std::tolower(static_cast<unsigned char>(address[i])) != kScheme[i]) return false;
  return true;
}

}  // namespace

HttpsFetch::HttpsFetch(std::string trustedCertificates)
    : trusted_certificates_(std::move(trustedCertificates)), multi_(NewMulti()) {}

HttpsFetch::~HttpsFetch() {
  if (multi_ != nullptr) curl_multi_cleanup(Multi(multi_));
}

void HttpsFetch::Cancel() {
  cancelled_ = true;
  // Safe from any thread; a wake-up with nobody waiting ends the next wait.
  if (multi_ != nullptr) curl_multi_wakeup(Multi(multi_));
}

HttpsFetch::Result HttpsFetch::Get(const std::string& address, const Limits& limits) {
  using Outcome = Result::Outcome;
  Result result;
  if (!IsHttps(address)) {
    result.error = "not an https:// address";
    return result;
  }
  if (cancelled_) {
    result.outcome = Outcome::kCancelled;
    return result;
  }
  // The handle points at these until its cleanup: they go after it.
  Body body;
  body.maxBytes = limits.maxBytes;
  char error[CURL_ERROR_SIZE] = {};
  const std::unique_ptr<CURL, EasyCleanup> easy(curl_easy_init());
  if (multi_ == nullptr || easy == nullptr) {
    result.error = "cannot start a transfer";
    return result;
  }
  CURL* e = easy.get();
  // A setting libcurl refuses (an option it is too old to know, a value out
  // of its range) would leave a rule of the fetch silently off: it refuses
  // the fetch instead.
  CURLcode refused = CURLE_OK;
  CURLoption refusedOption{};
  const auto set = [&](CURLoption option, auto value) {
    if (refused != CURLE_OK) return;
    refused = curl_easy_setopt(e, option, value);
    refusedOption = option;
  };
  set(CURLOPT_ERRORBUFFER, error);
  set(CURLOPT_URL, address.c_str());
  set(CURLOPT_PROTOCOLS_STR, "https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, static_cast<long>(limits.maxRedirects));
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.timeoutMs));
  set(CURLOPT_LOW_SPEED_LIMIT, limits.minBytesPerSecond);
  set(CURLOPT_LOW_SPEED_TIME, static_cast<long>((limits.timeoutMs + 999) / 1000));
  set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
  set(CURLOPT_WRITEFUNCTION, Append);
  set(CURLOPT_WRITEDATA, &body);
  set(CURLOPT_NOSIGNAL, 1L);
  // An ended transfer lets a name lookup still under way go on its own
  // thread instead of waiting for it: a resolver that never answers would
  // hold the program for the system's whole lookup time.
  set(CURLOPT_QUICK_EXIT, 1L);
  if (!trusted_certificates_.empty()) {
    set(CURLOPT_CAINFO, trusted_certificates_.c_str());
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    // A test's server is on this computer, never behind a proxy.
    set(CURLOPT_PROXY, "");
  }
  if (refused != CURLE_OK) {
    const curl_easyoption* named = curl_easy_option_by_id(refusedOption);
    result.error = std::string("libcurl refused the setting ") +
                   (named != nullptr ? named->name : "?") + ": " + curl_easy_strerror(refused);
    return result;
  }

  CURLM* multi = Multi(multi_);
  // The whole read's bound is kept here rather than by curl: curl reports
  // it with the same code as its connect time-out and low-speed rule, and
  // its millisecond timers may fire a little early, so only the loop that
  // ends the read can say for certain that this bound ended it.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(limits.wholeReadMs, 0));
  if (curl_multi_add_handle(multi, e) != CURLM_OK) {
    result.error = "cannot start a transfer";
    return result;
  }
  bool tooLong = false;
  while (!cancelled_) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK || running == 0) break;
    const auto remaining = deadline - std::chrono::steady_clock::now();
    if (remaining <= std::chrono::steady_clock::duration::zero()) {
      tooLong = true;
      break;
    }
    // curl's own timers (the connect time-out, the low-speed check), the
    // sockets and a Cancel's wake-up end the wait sooner. Rounded up, so it
    // never ends just short of the bound, which is no more than an int.
    curl_multi_poll(
        multi, nullptr, 0,
        static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(remaining).count()), nullptr);
  }
  CURLcode code = CURLE_FAILED_INIT;
  int left = 0;
  while (const CURLMsg* message = curl_multi_info_read(multi, &left))
    if (message->msg == CURLMSG_DONE && message->easy_handle == e) code = message->data.result;
  curl_multi_remove_handle(multi, e);

  if (cancelled_) {
    result.outcome = Outcome::kCancelled;
    return result;
  }
  if (tooLong) {
    result.outcome = Outcome::kTooLong;
    return result;
  }
  switch (code) {
    case CURLE_OK:
      curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &result.status);
      if (result.status != 200) {
        result.outcome = Outcome::kStatus;
        return result;
      }
      result.outcome = Outcome::kBody;
      result.bytes = std::move(body.bytes);
      return result;
    case CURLE_FILESIZE_EXCEEDED:
      result.outcome = Outcome::kTooLarge;
      return result;
    case CURLE_WRITE_ERROR:
      if (!body.tooLarge) break;
      result.outcome = Outcome::kTooLarge;
      return result;
    case CURLE_TOO_MANY_REDIRECTS:
      result.outcome = Outcome::kTooManyRedirects;
      return result;
    case CURLE_UNSUPPORTED_PROTOCOL:
      // The first address is https://: only a redirect leads elsewhere.
      result.outcome = Outcome::kRedirectRefused;
      return result;
    default:
      break;
  }
  result.error = error[0] != '\0' ? error : curl_easy_strerror(code);
  return result;
}

}  // namespace Rivaze::Common
