// One easy handle driven through its own multi handle on the caller's thread,
// under every limit of transfer_limits.h, for both blocking transfers of this
// library (SendHttpRequest's transport and fetch_bytes).
//
//   CurlTransfer transfer(limits);
//   transfer.set_origin("127.0.0.1:8080");
//   CurlEasy& easy = transfer.easy();
//   easy.set(CURLOPT_URL, "http://127.0.0.1:8080/");
//   easy.set(CURLOPT_WRITEFUNCTION, &on_body);  // counts through accept_body()
//   if (transfer.follow_redirections("http,https") && transfer.start()) {
//     while (transfer.step()) {}               // runs the wait hook meanwhile
//   }
//   transfer.ended() == TransferEnd::kCompleted
//
// The transfer keeps the head of the final response (ResponseHead) and sees
// every byte that comes in and goes out through callbacks of its own (head,
// connection, progress); the owner sets the body's write callback and counts
// the body through accept_body(). libcurl runs one clock of its own, the
// connect time-out; the others are a TransferLimitClock's: the idle period,
// the low-speed window (the bodies of followed redirections count too), the
// deadline and the body cap. The wait hook (transfer_wait_hook.h) runs at least
// every kTransferWaitHookIntervalMs and may call the transfer off.
//
// Internal to the HTTP library: nothing outside net/ sees libcurl.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <string>

#include "net/curl_easy.h"
#include "net/response_head.h"
#include "net/transfer_end.h"
#include "net/transfer_limit_clock.h"
#include "net/transfer_limits.h"

namespace pindrel {

// "http://h:8080/p" -> "h:8080", "https://h/" -> "h:443"; empty for an address
// that is not http or https.
std::string HostAndPortOf(const char* url);

class CurlTransfer {
 public:
  explicit CurlTransfer(const TransferLimits& limits);
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  CurlEasy& Easy() { return easy_; }
  const CurlEasy& Easy() const { return easy_; }
  const TransferLimits& Limits() const { return limits_; }
  // Both handles exist and every option set so far took.
  bool Valid() const { return multi_ && easy_ && easy_.Ok(); }

  // Redirections are followed to `schemes` (libcurl's list: "http,https"), at
  // most limits().max_redirects of them; without this call none are, and the
  // head of a redirection is the final one.
  bool FollowRedirections(const char* schemes);
  // "host:port" where the exchange starts, as the owner spells it: where()
  // names it until a redirection is followed.
  void SetOrigin(std::string host_and_port) { origin_ = std::move(host_and_port); }

  // Installs the transfer's own callbacks and the connect time-out, hands the
  // easy handle to the multi handle and starts the clocks. False (and ended)
  // when a handle or an option failed.
  bool Start();
  bool Started() const { return started_; }

  // Lets libcurl work, checks the limits and runs the wait hook when it is
  // due. False once the transfer has ended.
  bool Perform();
  // Waits for the socket, libcurl's next timer, the next limit or the next
  // hook, whichever comes first (at most kTransferWaitHookIntervalMs), then
  // runs the hook when it is due.
  void Wait();
  // perform() and, while the transfer runs, wait().
  bool Step() {
    if (!Perform()) return false;
    Wait();
    return true;
  }

  // For the owner's write callback: `n` body bytes (after any decoding) are
  // taken. False (the callback then refuses them, which ends the transfer)
  // once the cap is passed, or at the first bytes of a body whose announced
  // length is past it. For a decoded body the announced length is that of
  // the encoded one.
  bool AcceptBody(std::size_t n);
  // Resumes a transfer the write callback paused (CURL_WRITEFUNC_PAUSE); the
  // time it stood still does not count as silence. False (and ended) when the
  // resume ended the transfer.
  bool Resume();
  // The owner ends the transfer for a reason of its own (an address it will
  // not send); the first end named stays.
  void Fail(TransferEnd why) { End(why); }

  const ResponseHead& Head() const { return head_; }
  // kNotEnded while it runs.
  TransferEnd Ended() const { return end_; }
  // libcurl's result when libcurl itself ended the transfer (the write error
  // of a refused body included); CURLE_OK otherwise.
  CURLcode Result() const { return result_; }
  bool Succeeded() const { return end_ == TransferEnd::kCompleted; }
  // "host:port" of the host the transfer ended at: the origin, or after a
  // followed redirection the host it led to (the one that sent it, when it
  // led to a scheme that is not followed).
  std::string Where() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
  };

  void End(TransferEnd why);
  void CheckLimits(Clock::time_point now);
  void RunHookIfDue(Clock::time_point now);

  static size_t OnHeader(char* data, size_t size, size_t count, void* user);
  static int OnConnected(void* user, char*, char*, int, int);
  static int OnProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded);

  TransferLimits limits_;
  // Declared before the easy handle: the easy handle is cleaned up first.
  std::unique_ptr<CURLM, MultiDeleter> multi_;
  CurlEasy easy_;
  ResponseHead head_{/*follows=*/false};
  TransferLimitClock clock_;
  std::string origin_;
  // The address of the latest response whose head came (libcurl's effective
  // address at its status line).
  std::string responder_;
  bool started_ = false;
  bool attached_ = false;
  TransferEnd end_ = TransferEnd::kNotEnded;
  CURLcode result_ = CURLE_OK;
  Clock::time_point next_hook_;
  curl_off_t last_downloaded_ = 0;
  curl_off_t last_uploaded_ = 0;
};

}  // namespace pindrel
