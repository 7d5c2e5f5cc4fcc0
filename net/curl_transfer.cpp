// CurlTransfer: see curl_transfer.h.
#include "net/curl_transfer.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "net/curl_result.h"
#include "net/transfer_wait_hook.h"

namespace pindrel {

std::string HostAndPortOf(const char* url) {
  if (url == nullptr || *url == '\0') return {};
  CURLU* u = curl_url();
  if (u == nullptr) return {};
  std::string out;
  char* scheme = nullptr;
  char* host = nullptr;
  char* port = nullptr;
  if (curl_url_set(u, CURLUPART_URL, url, 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      (std::string_view(scheme) == "http" || std::string_view(scheme) == "https") &&
      curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    out = std::string(host) + ":" + port;
  }
  // Each pointer stays null if its step was never reached, so freeing all three here covers every
  // way out of the condition above.
  curl_free(scheme);
  curl_free(host);
  curl_free(port);
  curl_url_cleanup(u);
  return out;
}

// Start builds the clock anew at its own moment, so time spent setting options before Start does
// not count against any limit.
CurlTransfer::CurlTransfer(const TransferLimits& limits)
    : limits_(limits),
      multi_(CurlReady() ? curl_multi_init() : nullptr),
      clock_(limits, Clock::now()) {}

// Detaches the easy handle while both handles still exist; only a transfer that Start attached
// needs it.
CurlTransfer::~CurlTransfer() {
  if (attached_) curl_multi_remove_handle(multi_.get(), easy_.Get());
}

// The head is reset to follow mode, so the head of a followed redirection gives way to the next
// one. An option that fails also makes Start fail, because the easy handle's result sticks.
bool CurlTransfer::FollowRedirections(const char* schemes) {
  head_ = ResponseHead(/*follows=*/true);
  return easy_.Set(CURLOPT_FOLLOWLOCATION, 1L) && easy_.Set(CURLOPT_MAXREDIRS, limits_.max_redirects) &&
         easy_.Set(CURLOPT_REDIR_PROTOCOLS_STR, schemes);
}

// A second call returns false and leaves the running transfer alone.
bool CurlTransfer::Start() {
  if (started_) return false;
  started_ = true;
  const Clock::time_point now = Clock::now();
  clock_ = TransferLimitClock(limits_, now);
  next_hook_ = now + std::chrono::milliseconds(kTransferWaitHookIntervalMs);
  // libcurl counts the connection phase (name resolution included); the
  // clock counts everything else.
  const bool configured =
      easy_.Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connect_timeout.count())) &&
      easy_.Set(CURLOPT_NOSIGNAL, 1L) && easy_.Set(CURLOPT_HEADERFUNCTION, &OnHeader) &&
      easy_.Set(CURLOPT_HEADERDATA, this) && easy_.Set(CURLOPT_PREREQFUNCTION, &OnConnected) &&
      easy_.Set(CURLOPT_PREREQDATA, this) && easy_.Set(CURLOPT_NOPROGRESS, 0L) &&
      easy_.Set(CURLOPT_XFERINFOFUNCTION, &OnProgress) && easy_.Set(CURLOPT_XFERINFODATA, this);
  // Valid is tested after the options, so a failed option, a missing handle or a failed attach all
  // end the transfer as kOtherFailure.
  if (!configured || !Valid() || curl_multi_add_handle(multi_.get(), easy_.Get()) != CURLM_OK) {
    End(TransferEnd::kOtherFailure);
    return false;
  }
  attached_ = true;
  return true;
}

// Only the first reason is kept. A callback's kBodyCap, for example, survives the libcurl result
// that follows it.
void CurlTransfer::End(TransferEnd why) {
  if (end_ == TransferEnd::kNotEnded) end_ = why;
}

// Header bytes count as received, which keeps the idle clock from firing during a long head.
size_t CurlTransfer::OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* self = static_cast<CurlTransfer*>(user);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  const Clock::time_point now = Clock::now();
  self->clock_.Received(n, now);
  if (line.starts_with("HTTP/")) {
    char* url = nullptr;
    if (curl_easy_getinfo(self->easy_.Get(), CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url != nullptr)
      self->responder_ = url;
  }
  // A followed redirection's head is in: the next connection's set-up is timed
  // by the connect time-out, not by the idle clock.
  if (self->head_.AddLine(line)) self->clock_.Redirected(now);
  // Returning anything other than n would make libcurl abort the transfer.
  return n;
}

// Called once a connection (and its TLS session) is up, before each request
// of the transfer goes out.
int CurlTransfer::OnConnected(void* user, char*, char*, int, int) {
  // Marks the end of the connection phase, so the transfer clock takes over timing from libcurl's
  // connect time-out.
  static_cast<CurlTransfer*>(user)->clock_.Connected(Clock::now());
  return CURL_PREREQFUNC_OK;
}

// The byte counts of the current request: every body byte off the wire, a
// followed redirection's (which never reaches the write callback) included.
// Each request starts again from 0.
int CurlTransfer::OnProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
  auto* self = static_cast<CurlTransfer*>(user);
  const Clock::time_point now = Clock::now();
  if (downloaded != self->last_downloaded_) {
    // A count below the last one means a new request started from 0, and the whole count is fresh:
    // last 5000, then 1200 after a redirection, adds 1200; 1200 then 1800 adds 600.
    const curl_off_t fresh = downloaded > self->last_downloaded_ ? downloaded - self->last_downloaded_ : downloaded;
    self->last_downloaded_ = downloaded;
    self->clock_.Received(static_cast<std::size_t>(fresh), now);
  }
  if (uploaded != self->last_uploaded_) {
    self->last_uploaded_ = uploaded;
    self->clock_.Sent(now);
  }
  return 0;
}

// A length of -1 (unknown) or 0 leaves nothing announced, so only the bytes themselves are held
// against the cap.
bool CurlTransfer::AcceptBody(std::size_t n) {
  std::optional<std::uint64_t> announced;
  curl_off_t length = -1;
  if (curl_easy_getinfo(easy_.Get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
    announced = static_cast<std::uint64_t>(length);
  if (clock_.AcceptBody(n, announced)) return true;
  End(TransferEnd::kBodyCap);
  return false;
}

bool CurlTransfer::Resume() {
  // Zero bytes received still resets the idle period, so the pause is not counted as silence.
  clock_.Received(0, Clock::now());
  const CURLcode code = curl_easy_pause(easy_.Get(), CURLPAUSE_CONT);
  if (code == CURLE_OK) return true;
  // The kept bytes may have passed the cap as they were handed over: then
  // the transfer has already said why it ends.
  result_ = code;
  End(TransferEnd::kOtherFailure);
  return false;
}

// The limit clock runs the idle, low-speed, deadline and cap checks; any breach becomes the
// transfer's end.
void CurlTransfer::CheckLimits(Clock::time_point now) {
  const TransferEnd limit = clock_.Check(now);
  if (limit != TransferEnd::kNotEnded) End(limit);
}

void CurlTransfer::RunHookIfDue(Clock::time_point now) {
  if (now < next_hook_) return;
  if (RunTransferWaitHook()) End(TransferEnd::kCancelled);
  // The next run is timed from after the hook returns, so a slow hook does not cause back-to-back
  // runs.
  next_hook_ = Clock::now() + std::chrono::milliseconds(kTransferWaitHookIntervalMs);
}

bool CurlTransfer::Perform() {
  if (!started_ || end_ != TransferEnd::kNotEnded) return false;
  int running = 0;
  if (curl_multi_perform(multi_.get(), &running) != CURLM_OK) {
    End(TransferEnd::kOtherFailure);
    return false;
  }
  int left = 0;
  // Drains every message. For this single handle, only CURLMSG_DONE carries a result.
  while (CURLMsg* msg = curl_multi_info_read(multi_.get(), &left)) {
    if (msg->msg == CURLMSG_DONE) {
      result_ = msg->data.result;
      // A callback that refused bytes has already said why the transfer ends.
      End(TransferEndOfCurlResult(easy_.Get(), result_, {!responder_.empty(), head_.Complete()}));
    }
  }
  if (end_ != TransferEnd::kNotEnded) return false;
  // No handle still running and no DONE message means libcurl stopped without reporting a result.
  if (running == 0) {
    End(TransferEnd::kOtherFailure);  // gone without a word from libcurl
    return false;
  }
  const Clock::time_point now = Clock::now();
  CheckLimits(now);
  if (end_ != TransferEnd::kNotEnded) return false;
  RunHookIfDue(now);
  return end_ == TransferEnd::kNotEnded;
}

void CurlTransfer::Wait() {
  if (!attached_ || end_ != TransferEnd::kNotEnded) return;
  const Clock::time_point now = Clock::now();
  const Clock::time_point until = std::min(next_hook_, clock_.NextDue());
  // The +1 makes up for duration_cast truncating: 29.6 ms left gives 29, then 30, so the poll
  // wakes after the due time, not just before it. A time already past clamps to 0.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
  const int timeout = static_cast<int>(std::clamp<long long>(ms, 0, kTransferWaitHookIntervalMs));
  curl_multi_poll(multi_.get(), nullptr, 0, timeout, nullptr);
  const Clock::time_point after = Clock::now();
  CheckLimits(after);
  if (end_ == TransferEnd::kNotEnded) RunHookIfDue(after);
}

std::string CurlTransfer::Where() const {
  long redirects = 0;
  if (curl_easy_getinfo(easy_.Get(), CURLINFO_REDIRECT_COUNT, &redirects) != CURLE_OK) redirects = 0;
  // With no redirection, the owner's origin is given as it was spelled. After one, the effective
  // address is used, and if that is not http or https, the last responder's address is used
  // instead.
  if (redirects == 0 && !origin_.empty()) return origin_;
  char* url = nullptr;
  if (curl_easy_getinfo(easy_.Get(), CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK) url = nullptr;
  std::string at = HostAndPortOf(url);
  if (at.empty()) at = HostAndPortOf(responder_.c_str());
  return at.empty() ? origin_ : at;
}

}  // namespace pindrel
