// StreamedGetPool: see streamed_get_pool.h.
#include "net/streamed_get_pool.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "net/curl_easy.h"
#include "net/curl_result.h"
#include "net/response_head.h"
#include "net/transfer_limit_clock.h"

namespace pindrel {

namespace {

using Clock = std::chrono::steady_clock;

// With both checks off, only the connect, idle and low-speed limits apply to these clocks, so a
// stream has no deadline and no byte cap.
constexpr TransferLimitChecks kStreamChecks{/*deadline=*/false, /*body_cap=*/false};

// An absolute http:// or https:// address with a host.
bool SendableAddress(const std::string& url) {
  // The address is parsed by libcurl's own URL parser, so the check reads it the way the transfer
  // will.
  CURLU* u = curl_url();
  if (u == nullptr) return false;
  char* scheme = nullptr;
  char* host = nullptr;
  // The chain stops at the first failure, so `scheme` or `host` may still be null below; both are
  // freed either way. `*host != '\0'` refuses an empty host.
  const bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
                  curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                  (std::string_view(scheme) == "http" || std::string_view(scheme) == "https") &&
                  curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && *host != '\0';
  curl_free(scheme);
  curl_free(host);
  curl_url_cleanup(u);
  return ok;
}

}  // namespace

// Each Transfer lives behind a unique_ptr in `transfers`, so its address stays fixed and can be
// handed to libcurl as callback data until the entry is erased.
struct StreamedGetPool::Impl {
  struct Transfer {
    Id id = 0;
    StreamedGetRequest request;
    StreamedGetOwner* owner = nullptr;
    Impl* pool = nullptr;
    CURL* easy = nullptr;
    // FOLLOWLOCATION is off in Start, so a 3xx head is the final one and must complete.
    ResponseHead head{/*follows=*/false};
    bool head_reported = false;
    bool answered = false;  // a status line came
    TransferLimitClock clock;
    bool paused = false;
    bool want_resume = false;
    bool cancelled = false;
    // Set by MayConnect on a refusal and cleared by the next accepted connection; CollectDone then
    // reports kClosedAddress instead of libcurl's own result.
    bool closed_address = false;
    TransferEnd pending_end = TransferEnd::kNotEnded;  // ends at the next timer, never started
    // The class of the last address MayConnect accepted, handed to the owner with the head.
    AddressClass peer = AddressClass::kLocal;

    // This clock is replaced in Start, so time spent waiting in the queue never counts against the
    // transfer.
    Transfer(const TransferLimits& limits) : clock(limits, Clock::now(), kStreamChecks) {}
  };

  Impl(const TransferLimits& l, StreamedGetQueueLimits q, StreamedGetDriver& d) : limits(l), queue(q), driver(d) {}

  TransferLimits limits;
  StreamedGetQueueLimits queue;
  StreamedGetDriver& driver;
  CURLM* multi = nullptr;
  std::map<Id, std::unique_ptr<Transfer>> transfers;
  // Ids in arrival order. An id whose transfer is gone is dropped when StartWaiting reaches it.
  std::deque<Id> waiting;
  // Counts started transfers per key; an entry is erased when it reaches zero.
  std::map<std::string, std::size_t> running_per_key;
  std::size_t running_total = 0;
  Id next_id = 1;
  // Cancel and Sweep leave handles in libcurl while this is above zero, because a handle must not
  // be removed from inside its own callback.
  int in_curl = 0;  // depth of calls into libcurl, which may run callbacks
  // The deadline libcurl last asked for; Rearm folds it into the driver's timer and OnTimer
  // consumes it.
  bool curl_timer_set = false;
  Clock::time_point curl_due;
  // Keeps teardown from calling the driver while handles are removed.
  bool destroying = false;

  // Returns null for ids that were finished or cancelled, so every public call tolerates stale
  // ids.
  Transfer* Find(Id id) {
    const auto it = transfers.find(id);
    return it == transfers.end() ? nullptr : it->second.get();
  }

  // A cancelled transfer refuses every further connection as well.
  bool MayConnect(Transfer& t, AddressClass to) {
    if (t.cancelled || !AddressClassMayReach(t.request.reachable, to)) {
      t.closed_address = true;
      return false;
    }
    t.closed_address = false;
    t.peer = to;
    return true;
  }

  // --- libcurl's callbacks ---

  static int OnCurlSocket(CURL*, curl_socket_t socket, int what, void* user, void*) {
    auto* self = static_cast<Impl*>(user);
    if (self->destroying) return 0;
    // Any other state, such as libcurl's remove, means the socket is no longer watched.
    switch (what) {
      case CURL_POLL_IN:
        self->driver.WatchSocket(socket, true, false);
        break;
      case CURL_POLL_OUT:
        self->driver.WatchSocket(socket, false, true);
        break;
      case CURL_POLL_INOUT:
        self->driver.WatchSocket(socket, true, true);
        break;
      default:
        self->driver.WatchSocket(socket, false, false);
        break;
    }
    return 0;
  }

  static int OnCurlTimer(CURLM*, long ms, void* user) {
    auto* self = static_cast<Impl*>(user);
    // A negative `ms` deletes the timer. Only the deadline is stored here; the driver hears of it
    // when Rearm runs after the call into libcurl returns.
    if (ms < 0) {
      self->curl_timer_set = false;
    } else {
      self->curl_timer_set = true;
      self->curl_due = Clock::now() + std::chrono::milliseconds(ms);
    }
    return 0;
  }

  // Every connection the transfer opens: its address is judged before the
  // socket exists.
  static curl_socket_t OnOpenSocket(void* user, curlsocktype purpose, curl_sockaddr* address) {
    auto* t = static_cast<Transfer*>(user);
    // Only ordinary connection sockets are opened; any other purpose is refused.
    if (purpose != CURLSOCKTYPE_IPCXN || address == nullptr) return CURL_SOCKET_BAD;
    const std::optional<AddressClass> to =
        ClassOfSocketAddress(&address->addr, static_cast<socklen_t>(address->addrlen));
    if (!to || !t->pool->MayConnect(*t, *to)) return CURL_SOCKET_BAD;
    // The socket is created only after its address has been accepted.
    return socket(address->family, address->socktype, address->protocol);
  }

  // Before each request, on a new or a kept connection: a kept one was
  // judged for whoever opened it, so the address is judged again here.
  static int OnConnected(void* user, char* peer_ip, char*, int, int) {
    auto* t = static_cast<Transfer*>(user);
    const std::optional<AddressClass> to = ClassOfAddressText(peer_ip != nullptr ? peer_ip : "");
    if (!to || !t->pool->MayConnect(*t, *to)) return CURL_PREREQFUNC_ABORT;
    // The connection is marked on the clock before each request, kept connections included.
    t->clock.Connected(Clock::now());
    return CURL_PREREQFUNC_OK;
  }

  // Returning 0, which is less than `n`, makes libcurl abort the transfer. Header bytes count as
  // received data for the idle and low-speed limits.
  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (t->cancelled) return 0;
    t->clock.Received(n, Clock::now());
    const std::string_view line(data, n);
    if (line.starts_with("HTTP/")) t->answered = true;
    t->head.AddLine(line);
    // `head_reported` makes OnHead fire once. A complete block whose status reads as 0 is never
    // reported.
    if (t->head.Complete() && !t->head_reported) {
      const int status = StatusOfHeaderBlock(t->head.Block());
      if (status >= 200) {  // not an interim 1xx
        t->head_reported = true;
        t->owner->OnHead(status, t->head.Block(), t->peer);
        // The owner may have cancelled from inside OnHead; the transfer is aborted at once.
        if (t->cancelled) return 0;
      }
    }
    return n;
  }

  // CURL_WRITEFUNC_PAUSE makes libcurl keep this chunk and deliver it again after the pause lifts.
  static size_t OnWrite(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (t->cancelled) return 0;
    if (!t->owner->OnBody(data, n)) {
      if (t->cancelled) return 0;
      // While `paused` is set, CheckClocks and Rearm skip the transfer, so its limits stand still.
      t->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    if (t->cancelled) return 0;
    // Bytes are counted only once accepted, so a chunk that is refused and delivered again counts
    // only once.
    t->clock.Received(n, Clock::now());
    return n;
  }

  // --- the pool's own work ---

  bool Start(Transfer& t) {
    CURL* easy = CurlReady() ? curl_easy_init() : nullptr;
    if (easy == nullptr) return false;
    t.easy = easy;
    // The clock restarts here, so the connect limit runs from the moment the transfer leaves the
    // queue.
    t.clock = TransferLimitClock(limits, Clock::now(), kStreamChecks);
    // The first failing option stops the chain. PRIVATE stores the Transfer so CollectDone can map
    // a finished handle back to it.
    bool ok = curl_easy_setopt(easy, CURLOPT_URL, t.request.url.c_str()) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
              // An empty proxy is none, whatever the environment says: the
              // address judged must be the one the request goes to.
              curl_easy_setopt(easy, CURLOPT_PROXY, "") == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                               static_cast<long>(limits.connect_timeout.count())) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &OnOpenSocket) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &t) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &OnConnected) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_PREREQDATA, &t) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnWrite) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_PRIVATE, &t) == CURLE_OK;
    if (ok) {
      ++in_curl;
      ok = curl_multi_add_handle(multi, easy) == CURLM_OK;
      --in_curl;
    }
    if (!ok) {
      curl_easy_cleanup(easy);
      t.easy = nullptr;
      return false;
    }
    // Both counters grow only after the handle is added, and Release undoes them exactly once
    // because it nulls `easy`.
    ++running_total;
    ++running_per_key[t.request.key];
    return true;
  }

  // Takes the transfer's handle out of libcurl; the transfer stays.
  void Release(Transfer& t) {
    if (t.easy == nullptr) return;
    ++in_curl;
    curl_multi_remove_handle(multi, t.easy);
    --in_curl;
    curl_easy_cleanup(t.easy);
    t.easy = nullptr;
    --running_total;
    const auto it = running_per_key.find(t.request.key);
    if (it != running_per_key.end() && --it->second == 0) running_per_key.erase(it);
  }

  // The owner is read before erase destroys the Transfer, and OnEnd runs last, so the owner may
  // call add or cancel without finding this transfer. A cancelled transfer ends silently.
  void Finish(Id id, TransferEnd end) {
    Transfer* t = Find(id);
    if (t == nullptr) return;
    Release(*t);
    StreamedGetOwner* owner = t->cancelled ? nullptr : t->owner;
    transfers.erase(id);
    if (owner != nullptr) owner->OnEnd(end);
  }

  // Runs in arrival order but skips keys that are full, so one busy origin does not hold back the
  // others. Example with per_key 6 and total 16: queued A×7 then B starts six A's, leaves the
  // seventh A waiting, and starts B.
  void StartWaiting() {
    for (auto it = waiting.begin(); it != waiting.end() && running_total < queue.total;) {
      Transfer* t = Find(*it);
      if (t == nullptr) {
        it = waiting.erase(it);
        continue;
      }
      if (t->pending_end != TransferEnd::kNotEnded) {
        ++it;  // ends from the timer
        continue;
      }
      const auto key = running_per_key.find(t->request.key);
      if (key != running_per_key.end() && key->second >= queue.per_key) {
        ++it;
        continue;
      }
      it = waiting.erase(it);
      // A failed start stays in `transfers` with a pending end, which EndPending finishes; Rearm
      // asks for an immediate timer because of it.
      if (!Start(*t)) t->pending_end = TransferEnd::kOtherFailure;
    }
  }

  // Ids are gathered before any transfer is finished, because Finish removes handles and calls
  // owners that may add or cancel.
  void CollectDone() {
    std::vector<std::pair<Id, CURLcode>> done;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      void* p = nullptr;
      if (curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &p) == CURLE_OK && p != nullptr)
        done.emplace_back(static_cast<Transfer*>(p)->id, msg->data.result);
    }
    for (const auto& [id, code] : done) {
      Transfer* t = Find(id);
      if (t == nullptr) continue;
      // A refused socket shows up in libcurl as a connect failure, so a closed address takes
      // precedence over the code libcurl reports.
      const TransferEnd end = t->closed_address
                                  ? TransferEnd::kClosedAddress
                                  : TransferEndOfCurlResult(t->easy, code, {t->answered, t->head.Complete()});
      Finish(id, end);
    }
  }

  // The ends are gathered first, since Finish erases entries from `transfers` and owners may add
  // new ones.
  void EndPending() {
    std::vector<std::pair<Id, TransferEnd>> ends;
    for (const auto& [id, t] : transfers)
      if (t->pending_end != TransferEnd::kNotEnded) ends.emplace_back(id, t->pending_end);
    for (const auto& [id, end] : ends) Finish(id, end);
  }

  // Finishes the cancels that Cancel deferred while inside libcurl. Their owners are already null,
  // so no OnEnd is called.
  void Sweep() {
    if (in_curl > 0) return;
    std::vector<Id> gone;
    for (const auto& [id, t] : transfers)
      if (t->cancelled) gone.push_back(id);
    for (Id id : gone) {
      Transfer* t = Find(id);
      Release(*t);
      transfers.erase(id);
    }
  }

  void CheckClocks() {
    const Clock::time_point now = Clock::now();
    std::vector<std::pair<Id, TransferEnd>> ends;
    for (const auto& [id, t] : transfers) {
      if (t->easy == nullptr || t->paused || t->cancelled) continue;
      const TransferEnd end = t->clock.Check(now);
      if (end != TransferEnd::kNotEnded) ends.emplace_back(id, end);
    }
    for (const auto& [id, end] : ends) Finish(id, end);
  }

  // `want_resume` is cleared even when the transfer is no longer paused. The new clock is marked
  // connected at once, so the connect limit does not apply a second time.
  void ResumeWanted() {
    for (auto& [id, t] : transfers) {
      if (!t->want_resume) continue;
      t->want_resume = false;
      if (t->easy == nullptr || !t->paused || t->cancelled) continue;
      t->paused = false;
      // The time it stood still was the reader's, not the server's.
      const Clock::time_point now = Clock::now();
      t->clock = TransferLimitClock(limits, now, kStreamChecks);
      t->clock.Connected(now);
      ++in_curl;
      // Lifting the pause may deliver the held chunk synchronously through OnWrite, hence the
      // `in_curl` guard.
      curl_easy_pause(t->easy, CURLPAUSE_CONT);
      --in_curl;
    }
  }

  void SocketAction(curl_socket_t socket, int events) {
    int running = 0;
    ++in_curl;
    curl_multi_socket_action(multi, socket, events, &running);
    --in_curl;
  }

  // After every call in: what libcurl finished, what was called off, the
  // clocks, the queue, and the next timer.
  void Settle() {
    CollectDone();
    Sweep();
    CheckClocks();
    StartWaiting();
    Rearm();
  }

  // Waits for the earliest of libcurl's deadline and every active clock's next due time.
  void Rearm() {
    if (destroying) return;
    bool soon = false;
    for (const auto& [id, t] : transfers)
      if (t->want_resume || t->pending_end != TransferEnd::kNotEnded) soon = true;
    if (soon) {
      driver.SetTimer(0);
      return;
    }
    std::optional<Clock::time_point> due;
    if (curl_timer_set) due = curl_due;
    for (const auto& [id, t] : transfers) {
      if (t->easy == nullptr || t->paused || t->cancelled) continue;
      const Clock::time_point d = t->clock.NextDue();
      if (!due || d < *due) due = d;
    }
    if (!due) {
      driver.SetTimer(-1);
      return;
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*due - Clock::now()).count();
    // Adding 1 rounds up the truncation, so the timer never fires early: a due time 2.4 ms ahead
    // truncates to 2 and is set to 3. A time already past is set to 0.
    driver.SetTimer(static_cast<long>(std::max<long long>(ms + 1, 0)));
  }
};

// If libcurl is not ready or the multi handle cannot be made, `multi` stays null. Add then marks
// every transfer kOtherFailure, and OnTimer only ends pending transfers.
StreamedGetPool::StreamedGetPool(const TransferLimits& limits, StreamedGetQueueLimits queue,
                                 StreamedGetDriver& driver)
    : impl_(std::make_unique<Impl>(limits, queue, driver)) {
  if (!CurlReady()) return;
  CURLM* multi = curl_multi_init();
  impl_->multi = multi;
  if (multi == nullptr) return;
  curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Impl::OnCurlSocket);
  curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, impl_.get());
  curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Impl::OnCurlTimer);
  curl_multi_setopt(multi, CURLMOPT_TIMERDATA, impl_.get());
  // The queue keeps the transfers to `total`; these keep the connections,
  // kept ones included, to the same number.
  curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(queue.total));
  curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, static_cast<long>(queue.total));
  curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(queue.per_key));
}

// `destroying` is set before handles are removed, so socket callbacks fired during removal never
// reach the driver. Owners get no OnEnd.
StreamedGetPool::~StreamedGetPool() {
  impl_->destroying = true;
  for (auto& [id, t] : impl_->transfers) impl_->Release(*t);
  impl_->transfers.clear();
  if (impl_->multi != nullptr) curl_multi_cleanup(impl_->multi);
}

// Ids only grow, so a stale id never names a newer transfer. Even transfers that already failed go
// through `waiting`: StartWaiting skips them and EndPending ends them.
StreamedGetPool::Id StreamedGetPool::Add(StreamedGetRequest request, StreamedGetOwner* owner) {
  const Id id = impl_->next_id++;
  auto t = std::make_unique<Impl::Transfer>(impl_->limits);
  t->id = id;
  t->pool = impl_.get();
  t->owner = owner;
  t->request = std::move(request);
  if (impl_->multi == nullptr) {
    t->pending_end = TransferEnd::kOtherFailure;
  } else if (!SendableAddress(t->request.url)) {
    t->pending_end = TransferEnd::kBadAddress;
  }
  impl_->transfers.emplace(id, std::move(t));
  impl_->waiting.push_back(id);
  // It starts from the timer, never inside a caller's callback.
  impl_->driver.SetTimer(0);
  return id;
}

// The pause is lifted from the timer, never inside the OnWrite call that set it.
void StreamedGetPool::Resume(Id id) {
  Impl::Transfer* t = impl_->Find(id);
  if (t == nullptr || !t->paused) return;
  t->want_resume = true;
  impl_->driver.SetTimer(0);
}

// The owner is cleared first, so no callback reaches it even when the release has to wait. A
// transfer that never started is erased at once.
void StreamedGetPool::Cancel(Id id) {
  Impl::Transfer* t = impl_->Find(id);
  if (t == nullptr) return;
  t->cancelled = true;
  t->owner = nullptr;
  if (t->easy == nullptr) {
    impl_->waiting.erase(std::remove(impl_->waiting.begin(), impl_->waiting.end(), id), impl_->waiting.end());
    impl_->transfers.erase(id);
    return;
  }
  if (impl_->in_curl > 0) return;  // swept once libcurl has returned
  impl_->Release(*t);
  impl_->transfers.erase(id);
  impl_->driver.SetTimer(0);  // the queue moves on from the timer
}

void StreamedGetPool::OnSocket(int socket, bool readable, bool writable) {
  if (impl_->multi == nullptr) return;
  impl_->SocketAction(socket, (readable ? CURL_CSELECT_IN : 0) | (writable ? CURL_CSELECT_OUT : 0));
  impl_->Settle();
}

// Resumes run first so their pending work is handed to libcurl, and libcurl's own timeout is fired
// only once it is due.
void StreamedGetPool::OnTimer() {
  if (impl_->multi == nullptr) {
    impl_->EndPending();
    return;
  }
  impl_->ResumeWanted();
  impl_->EndPending();
  if (impl_->curl_timer_set && Clock::now() >= impl_->curl_due) {
    impl_->curl_timer_set = false;
    impl_->SocketAction(CURL_SOCKET_TIMEOUT, 0);
  }
  impl_->Settle();
}

std::size_t StreamedGetPool::Running() const { return impl_->running_total; }
std::size_t StreamedGetPool::Waiting() const { return impl_->waiting.size(); }

}  // namespace pindrel
