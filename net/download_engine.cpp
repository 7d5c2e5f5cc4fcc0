// DownloadEngine: see download_engine.h.
//
// The caller's thread and the worker share one table of entries under a
// mutex: the caller adds entries and asks for pauses and cancels by setting a
// request on an entry; the worker owns every libcurl handle and file
// descriptor, starts queued entries while fewer than max_running run, drives
// the multi handle, and writes each transfer's progress back into its entry.
// curl_multi_wakeup ends the worker's wait when the caller asked for
// something.
#include "net/download_engine.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "foundation/ascii_case.h"
#include "net/curl_easy.h"
#include "net/curl_result.h"
#include "net/download_part.h"
#include "net/download_rate.h"
#include "net/response_head.h"
#include "net/transfer_limit_clock.h"

namespace pindrel {

namespace {

using Clock = std::chrono::steady_clock;

// What libcurl reads from the socket at once: larger than its 16 KiB
// default, so that a fast download costs fewer calls and writes.
constexpr long kReceiveBuffer = 256 * 1024;
// After this many bytes written, the kernel is asked to start writing them
// to the disk (sync_file_range), so that the fdatasync before the rename
// finds little left to wait for.
constexpr std::uint64_t kWriteBackEvery = std::uint64_t{8} << 20;
// How often the progress of a running download is published.
constexpr std::chrono::milliseconds kPublishEvery{200};
// The worker's nice value, above the program's own (0).
constexpr int kWorkerNice = 5;
// The longest the worker sleeps between two looks at its limits.
constexpr int kPollMs = 100;

bool IsWebAddress(const std::string& url) {
  const auto starts = [&](std::string_view prefix) {
    return url.size() > prefix.size() && starts_with_ascii_lower(url, prefix);
  };
  return starts("http://") || starts("https://");
}

// A folder the download may write its part and its file into.
DownloadFailure CheckFolder(const std::string& target, int* error_number) {
  std::filesystem::path folder = std::filesystem::path(target).parent_path();
  if (folder.empty()) folder = ".";
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error_number = errno;
    return DownloadFailure::kFolderMissing;
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    *error_number = errno;
    return DownloadFailure::kFolderNotWritable;
  }
  return DownloadFailure::kNone;
}

// One spelling per file, so that two requests for the same file are seen to
// be one: the folder as the file system resolves it, and the name as given.
std::string SameFileKey(const std::string& path) {
  std::error_code error;
  const std::filesystem::path p(path);
  const std::filesystem::path folder = std::filesystem::weakly_canonical(
      p.parent_path().empty() ? std::filesystem::path(".") : p.parent_path(), error);
  return error ? path : (folder / p.filename()).string();
}

bool IsUnfinished(DownloadState s) { return !IsFinished(s); }

}  // namespace

const char* DownloadStateName(DownloadState state) {
  switch (state) {
    case DownloadState::kQueued: return "queued";
    case DownloadState::kRunning: return "running";
    case DownloadState::kPaused: return "paused";
    case DownloadState::kCancelled: return "cancelled";
    case DownloadState::kCompleted: return "completed";
    case DownloadState::kFailed: return "failed";
  }
  return "?";
}

const char* DownloadFailureName(DownloadFailure failure) {
  switch (failure) {
    case DownloadFailure::kNone: return "none";
    case DownloadFailure::kNotWebAddress: return "not an http or https address";
    case DownloadFailure::kFolderMissing: return "folder does not exist";
    case DownloadFailure::kFolderNotWritable: return "folder cannot be written";
    case DownloadFailure::kAlreadyDownloading: return "already being downloaded";
    case DownloadFailure::kTransfer: return "transfer failed";
    case DownloadFailure::kHttpStatus: return "HTTP error status";
    case DownloadFailure::kPageInsteadOfFile: return "a web page instead of the file";
    case DownloadFailure::kBadRange: return "the server sent another range than asked";
    case DownloadFailure::kDiskFull: return "disk full";
    case DownloadFailure::kWriteFailed: return "file cannot be written";
    case DownloadFailure::kTargetExists: return "a file of that name exists";
  }
  return "?";
}

bool IsFinished(DownloadState state) {
  return state == DownloadState::kCompleted || state == DownloadState::kFailed ||
         state == DownloadState::kCancelled;
}

// What the caller asks of a running entry; the worker carries it out.
enum class StopRequest { kNone, kPause, kCancel };

struct Entry {
  DownloadStatus status;
  std::string key;              // SameFileKey of the target
  StopRequest stop = StopRequest::kNone;
  bool fresh = false;           // the next run ignores the part (after a 416)
};

struct DownloadEngine::Shared {
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::map<DownloadId, Entry> entries;  // in the order they came
  DownloadId next_id = 1;
  std::uint64_t changes = 0;
  bool quit = false;
  CURLM* multi = nullptr;  // for curl_multi_wakeup; owned by the worker

  // With the mutex held.
  void bump() {
    ++changes;
    changed.notify_all();
  }
  void wake() const {
    if (multi != nullptr) curl_multi_wakeup(multi);
  }
  bool target_busy(const std::string& key, DownloadId except) const {
    for (const auto& [id, e] : entries) {
      if (id != except && e.key == key &&
          (e.status.state == DownloadState::kQueued || e.status.state == DownloadState::kRunning ||
           e.status.state == DownloadState::kPaused))
        return true;
    }
    return false;
  }
};

// One running download: its easy handle, its part and what it has seen.
class Transfer {
 public:
  Transfer(DownloadId id, const DownloadRequest& request, const DownloadSettings& settings, bool fresh)
      : id_(id),
        request_(request),
        target_(request.path),
        clock_(settings.limits, Clock::now(), TransferLimitChecks{/*deadline=*/false, /*body_cap=*/false}) {
    struct stat st {};
    const std::string part = PartPath(target_);
    if (!fresh && ::stat(part.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      std::optional<PartMeta> meta = ReadPartMeta(target_);
      // A part of another address, or one without its meta file, cannot be
      // checked against the server's file: it restarts from zero.
      if (meta && meta->url == request.url) {
        old_meta_ = *meta;
        offset_ = static_cast<std::uint64_t>(st.st_size);
      }
    }
    configured_ = configure(settings);
  }
  ~Transfer() { close_part(); }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  DownloadId id() const { return id_; }
  CURL* easy() const { return easy_.get(); }
  bool configured() const { return configured_; }
  bool resuming() const { return offset_ > 0; }
  std::uint64_t offset() const { return offset_; }
  std::uint64_t bytes() const { return offset_ + written_; }
  std::int64_t total() const { return total_; }
  DownloadFailure failure() const { return failure_; }
  TransferEnd transfer_end() const { return end_; }
  int error_number() const { return error_number_; }
  int curl_code() const { return curl_code_; }
  int http_status() const { return http_status_; }
  const std::string& content_type() const { return content_type_; }
  DownloadRestart restart() const { return restart_; }
  const std::optional<PartFinish>& part_finish() const { return part_finish_; }
  bool again_from_zero() const { return again_from_zero_; }
  TransferLimitClock& limit_clock() { return clock_; }
  DownloadRate& rate() { return rate_; }

  void fail(DownloadFailure why) {
    if (failure_ == DownloadFailure::kNone) failure_ = why;
  }
  // The transfer itself ended the download: a limit, the connection...
  void fail(TransferEnd end) {
    if (failure_ != DownloadFailure::kNone) return;
    failure_ = DownloadFailure::kTransfer;
    end_ = end;
  }

  // libcurl ended the transfer with `code`. Returns the state it ends in:
  // completed, failed, or queued again (to be fetched from zero).
  DownloadState finish(CURLcode code) {
    if (code == CURLE_OK && !head_taken_) take_head();
    if (failure_ != DownloadFailure::kNone) return failed();
    if (again_from_zero_) {
      close_part();
      return DownloadState::kQueued;
    }
    if (code != CURLE_OK) {
      fail(end_of(code));
      return failed();
    }
    if (!part_whole_already_) {
      if (total_ >= 0 && bytes() != static_cast<std::uint64_t>(total_)) {
        fail(TransferEnd::kCutShort);
        return failed();
      }
      // The bytes reach the disk before the name does, so that the final
      // name never stands on a file that a crash could leave short.
      if (part_fd_ >= 0 && ::fdatasync(part_fd_) != 0) return write_failed(errno);
      close_part();
    }
    // The part is whole: the request's own last step (tags, say) runs on it
    // before the name does.
    if (request_.finish_part) part_finish_ = request_.finish_part(PartPath(target_));
    if (std::rename(PartPath(target_).c_str(), target_.c_str()) != 0) return write_failed(errno);
    ::unlink(PartMetaPath(target_).c_str());
    return DownloadState::kCompleted;
  }

 private:
  bool configure(const DownloadSettings& settings) {
    CurlEasy& e = easy_;
    bool ok = e.set(CURLOPT_URL, request_.url.c_str()) && e.set(CURLOPT_PROTOCOLS_STR, "http,https") &&
              e.set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https") && e.set(CURLOPT_FOLLOWLOCATION, 1L) &&
              e.set(CURLOPT_MAXREDIRS, settings.limits.max_redirects) && e.set(CURLOPT_NOSIGNAL, 1L) &&
              e.set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.limits.connect_timeout.count())) &&
              e.set(CURLOPT_BUFFERSIZE, kReceiveBuffer) && e.set(CURLOPT_SSL_VERIFYPEER, 1L) &&
              e.set(CURLOPT_SSL_VERIFYHOST, 2L) && e.set(CURLOPT_PROXY, "") &&
              (settings.ca_file.empty() || e.set(CURLOPT_CAINFO, settings.ca_file.c_str())) &&
              e.set(CURLOPT_PRIVATE, static_cast<void*>(this)) && e.set(CURLOPT_WRITEFUNCTION, &on_body) &&
              e.set(CURLOPT_WRITEDATA, this) && e.set(CURLOPT_HEADERFUNCTION, &on_header) &&
              e.set(CURLOPT_HEADERDATA, this) && e.set(CURLOPT_PREREQFUNCTION, &on_connected) &&
              e.set(CURLOPT_PREREQDATA, this);
    if (ok && resuming()) {
      range_ = std::to_string(offset_) + "-";
      ok = e.set(CURLOPT_RANGE, range_.c_str());
      const std::string validator = IfRangeValue(old_meta_);
      if (ok && !validator.empty()) {
        headers_.reset(curl_slist_append(nullptr, ("If-Range: " + validator).c_str()));
        ok = headers_ && e.set(CURLOPT_HTTPHEADER, headers_.get());
      }
    }
    return ok && e.ok();
  }

  // The value of a header of the final response; empty when it has none.
  std::string header(const char* name) const {
    curl_header* h = nullptr;
    if (curl_easy_header(easy_.get(), name, 0, CURLH_HEADER, -1, &h) != CURLHE_OK || h == nullptr) return {};
    return h->value;
  }

  // The final response's head is in: decides what becomes of the part.
  // False when the body is not to be written (a failure, or a restart).
  bool take_head() {
    head_taken_ = true;
    long status = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
    http_status_ = static_cast<int>(status);
    const char* type = nullptr;
    if (curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr)
      content_type_ = type;

    if (status == 416 && resuming()) {
      // The part is as long as the file, or the file is no longer the one
      // the part began: RFC 9110 §15.5.17 gives the length as "bytes */N".
      const auto range = ParseContentRange(header("Content-Range"));
      if (range && range->total >= 0 && static_cast<std::uint64_t>(range->total) == offset_) {
        part_whole_already_ = true;
        total_ = range->total;
      } else {
        restart_ = DownloadRestart::kRangeRefused;
        again_from_zero_ = true;
      }
      // The few bytes of a 416's own body are dropped; a restart stops here.
      discard_body_ = part_whole_already_;
      return false;
    }
    if (status != 200 && status != 206) {
      fail(DownloadFailure::kHttpStatus);
      return false;
    }
    if (request_.refuse_html && starts_with_ascii_lower(content_type_, "text/html")) {
      fail(DownloadFailure::kPageInsteadOfFile);
      return false;
    }
    PartMeta meta{request_.url, header("ETag"), header("Last-Modified"), -1};
    if (status == 206) {
      const auto range = ParseContentRange(header("Content-Range"));
      if (!range || range->first < 0 || static_cast<std::uint64_t>(range->first) != offset_) {
        fail(DownloadFailure::kBadRange);
        return false;
      }
      // Without a validator to send, the length is the one check left that
      // the file is still the one the part began.
      if (old_meta_.total >= 0 && range->total >= 0 && range->total != old_meta_.total) {
        restart_ = DownloadRestart::kFileChanged;
        again_from_zero_ = true;
        return false;
      }
      total_ = range->total >= 0 ? range->total : old_meta_.total;
      return open_part(/*from_zero=*/false);
    }
    // 200: the whole file from its first byte.
    if (resuming()) {
      const bool changed = (!old_meta_.etag.empty() && meta.etag != old_meta_.etag) ||
                           (old_meta_.etag.empty() && !old_meta_.last_modified.empty() &&
                            meta.last_modified != old_meta_.last_modified);
      restart_ = changed ? DownloadRestart::kFileChanged : DownloadRestart::kRangeIgnored;
      offset_ = 0;
    }
    curl_off_t length = -1;
    if (curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
      total_ = length;
    meta.total = total_;
    if (!WritePartMeta(target_, meta)) {
      write_failed(errno);
      return false;
    }
    return open_part(/*from_zero=*/true);
  }

  bool open_part(bool from_zero) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (from_zero ? O_TRUNC : O_APPEND);
    part_fd_ = ::open(PartPath(target_).c_str(), flags, 0644);
    if (part_fd_ < 0) {
      write_failed(errno);
      return false;
    }
    return true;
  }

  void close_part() {
    if (part_fd_ >= 0) ::close(part_fd_);
    part_fd_ = -1;
  }

  DownloadState write_failed(int error) {
    error_number_ = error;
    fail(error == ENOSPC || error == EDQUOT ? DownloadFailure::kDiskFull : DownloadFailure::kWriteFailed);
    return failed();
  }

  DownloadState failed() {
    close_part();
    return DownloadState::kFailed;
  }

  // libcurl's result in the library's words.
  TransferEnd end_of(CURLcode code) {
    curl_code_ = code;
    return TransferEndOfCurlResult(easy_.get(), code, {answered_, head_.complete()});
  }

  static size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    self->clock_.received(n, Clock::now());
    if (!self->head_taken_ && !self->take_head() && !self->discard_body_) return 0;
    if (self->discard_body_) return n;
    std::size_t done = 0;
    while (done < n) {
      const ssize_t w = ::write(self->part_fd_, data + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        // What was written is a true prefix of the file and stays counted.
        self->write_failed(w < 0 ? errno : EIO);
        return 0;
      }
      done += static_cast<std::size_t>(w);
      self->written_ += static_cast<std::uint64_t>(w);
    }
    if (self->written_ - self->written_back_ >= kWriteBackEvery) {
      // Only starts the write-back; a failure here is met by fdatasync.
      ::sync_file_range(self->part_fd_, static_cast<off64_t>(self->offset_ + self->written_back_),
                        static_cast<off64_t>(self->written_ - self->written_back_), SYNC_FILE_RANGE_WRITE);
      self->written_back_ = self->written_;
    }
    return n;
  }

  static size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    const Clock::time_point now = Clock::now();
    self->clock_.received(n, now);
    const std::string_view line(data, n);
    if (line.starts_with("HTTP/")) self->answered_ = true;
    // A redirection's head is over; libcurl follows it on a new connection,
    // which the connect clock times rather than the idle one.
    if (self->head_.add_line(line)) self->clock_.redirected(now);
    return n;
  }

  static int on_connected(void* user, char*, char*, int, int) {
    static_cast<Transfer*>(user)->clock_.connected(Clock::now());
    return CURL_PREREQFUNC_OK;
  }

  const DownloadId id_;
  const DownloadRequest request_;
  const std::string target_;
  CurlEasy easy_;
  CurlSlist headers_;
  std::string range_;
  bool configured_ = false;

  PartMeta old_meta_;
  std::uint64_t offset_ = 0;   // bytes of the part this run continues from
  std::uint64_t written_ = 0;  // bytes this run added
  std::uint64_t written_back_ = 0;  // of those, handed to the disk's write-back
  std::int64_t total_ = -1;
  int part_fd_ = -1;
  bool head_taken_ = false;
  bool discard_body_ = false;
  bool part_whole_already_ = false;
  bool again_from_zero_ = false;
  DownloadRestart restart_ = DownloadRestart::kNone;
  DownloadFailure failure_ = DownloadFailure::kNone;
  TransferEnd end_ = TransferEnd::kNotEnded;
  int error_number_ = 0;
  int curl_code_ = 0;
  int http_status_ = 0;
  ResponseHead head_{/*follows=*/true};  // of the final response, as it comes in
  bool answered_ = false;                // a status line came
  std::string content_type_;
  std::optional<PartFinish> part_finish_;

  TransferLimitClock clock_;
  DownloadRate rate_;
};

class DownloadEngine::Worker {
 public:
  Worker(std::shared_ptr<Shared> shared, DownloadSettings settings)
      : shared_(std::move(shared)),
        settings_(std::move(settings)),
        multi_(CurlReady() ? curl_multi_init() : nullptr) {
    {
      std::lock_guard<std::mutex> lock(shared_->mutex);
      shared_->multi = multi_;
    }
    if (multi_ != nullptr) thread_ = std::thread([this] { run(); });
  }

  ~Worker() {
    {
      std::lock_guard<std::mutex> lock(shared_->mutex);
      shared_->quit = true;
    }
    shared_->wake();
    if (thread_.joinable()) thread_.join();
    {
      std::lock_guard<std::mutex> lock(shared_->mutex);
      shared_->multi = nullptr;
    }
    for (auto& [id, t] : running_) curl_multi_remove_handle(multi_, t->easy());
    running_.clear();
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
  }

  bool alive() const { return multi_ != nullptr; }

 private:
  void run() {
    // A download is background work: the thread that draws the windows
    // comes first when both want the processor. (On Linux a thread's nice
    // value is its own.)
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWorkerNice);
    while (true) {
      {
        std::unique_lock<std::mutex> lock(shared_->mutex);
        if (shared_->quit) break;
        carry_out_requests();
        start_queued();
      }
      int still = 0;
      curl_multi_perform(multi_, &still);
      collect_finished();
      const Clock::time_point now = Clock::now();
      check_limits(now);
      publish(now);
      // A download queued again (to start from zero) goes at once.
      if (!requeued_) curl_multi_poll(multi_, nullptr, 0, running_.empty() ? 1000 : kPollMs, nullptr);
      requeued_ = false;
    }
    // Leaving: every transfer stops where it is; the parts stay.
    for (auto& [id, t] : running_) curl_multi_remove_handle(multi_, t->easy());
    running_.clear();
  }

  // With the mutex held.
  void carry_out_requests() {
    for (auto it = running_.begin(); it != running_.end();) {
      Entry& e = shared_->entries.at(it->first);
      if (e.stop == StopRequest::kNone) {
        ++it;
        continue;
      }
      curl_multi_remove_handle(multi_, it->second->easy());
      e.status.bytes = it->second->bytes();
      e.status.state = e.stop == StopRequest::kPause ? DownloadState::kPaused : DownloadState::kCancelled;
      e.status.bytes_per_second = 0;
      e.status.seconds_left = -1;
      e.stop = StopRequest::kNone;
      it = running_.erase(it);
      shared_->bump();
    }
  }

  // With the mutex held.
  void start_queued() {
    for (auto& [id, e] : shared_->entries) {
      if (static_cast<int>(running_.size()) >= settings_.max_running) return;
      if (e.status.state != DownloadState::kQueued) continue;
      auto t = std::make_unique<Transfer>(id, e.status.request, settings_, e.fresh);
      e.fresh = false;
      e.status.state = DownloadState::kRunning;
      e.status.resumed_from = t->offset();
      e.status.bytes = t->offset();
      e.status.failure = DownloadFailure::kNone;
      e.status.transfer_end = TransferEnd::kNotEnded;
      e.status.http_status = 0;
      if (!t->configured() || curl_multi_add_handle(multi_, t->easy()) != CURLM_OK) {
        e.status.state = DownloadState::kFailed;
        e.status.failure = DownloadFailure::kTransfer;
        e.status.transfer_end = TransferEnd::kOtherFailure;
      } else {
        t->rate().sample(Clock::now(), t->bytes());
        running_.emplace(id, std::move(t));
      }
      shared_->bump();
    }
  }

  void collect_finished() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      void* user = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &user);
      auto* t = static_cast<Transfer*>(user);
      const CURLcode code = msg->data.result;
      curl_multi_remove_handle(multi_, t->easy());
      const DownloadState state = t->finish(code);
      end(*t, state);
    }
  }

  void check_limits(Clock::time_point now) {
    std::vector<Transfer*> over;
    for (auto& [id, t] : running_) {
      const TransferEnd end = t->limit_clock().check(now);
      if (end == TransferEnd::kNotEnded) continue;
      t->fail(end);
      over.push_back(t.get());
    }
    for (Transfer* t : over) {
      curl_multi_remove_handle(multi_, t->easy());
      end(*t, t->finish(CURLE_ABORTED_BY_CALLBACK));
    }
  }

  // Writes the end of a transfer into its entry and lets it go.
  void end(Transfer& t, DownloadState state) {
    const DownloadId id = t.id();
    {
      std::lock_guard<std::mutex> lock(shared_->mutex);
      Entry& e = shared_->entries.at(id);
      DownloadStatus& s = e.status;
      s.bytes = t.bytes();
      s.total = t.total();
      s.http_status = t.http_status();
      s.content_type = t.content_type();
      s.failure = t.failure();
      s.transfer_end = t.transfer_end();
      s.error_number = t.error_number();
      s.curl_code = t.curl_code();
      if (t.restart() != DownloadRestart::kNone) s.restart = t.restart();
      s.part_finish = t.part_finish();
      s.bytes_per_second = 0;
      s.seconds_left = state == DownloadState::kCompleted ? 0 : -1;
      // A stop asked for while the transfer ended anyway: the end stands.
      e.stop = StopRequest::kNone;
      if (state == DownloadState::kQueued) {
        requeued_ = true;
        e.fresh = t.again_from_zero();
        s.bytes = 0;
      }
      s.state = state;
      shared_->bump();
    }
    running_.erase(id);
  }

  void publish(Clock::time_point now) {
    if (now < next_publish_ || running_.empty()) return;
    next_publish_ = now + kPublishEvery;
    std::lock_guard<std::mutex> lock(shared_->mutex);
    for (auto& [id, t] : running_) {
      DownloadStatus& s = shared_->entries.at(id).status;
      t->rate().sample(now, t->bytes());
      s.bytes = t->bytes();
      s.total = t->total();
      s.http_status = t->http_status();
      if (t->restart() != DownloadRestart::kNone) s.restart = t->restart();
      s.bytes_per_second = t->rate().bytes_per_second();
      s.seconds_left = t->rate().seconds_left(s.bytes, s.total);
    }
    shared_->bump();
  }

  std::shared_ptr<Shared> shared_;
  const DownloadSettings settings_;
  CURLM* multi_;
  std::map<DownloadId, std::unique_ptr<Transfer>> running_;
  Clock::time_point next_publish_{};
  bool requeued_ = false;
  std::thread thread_;
};

DownloadEngine::DownloadEngine(DownloadSettings settings) : shared_(std::make_shared<Shared>()) {
  // A file size limit (RLIMIT_FSIZE) would otherwise end the whole process
  // with SIGXFSZ at the write that passes it; ignored, the write fails with
  // EFBIG and only that download ends. A handler the program set stays.
  struct sigaction current {};
  if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) std::signal(SIGXFSZ, SIG_IGN);
  worker_ = std::make_unique<Worker>(shared_, std::move(settings));
}

DownloadEngine::~DownloadEngine() { worker_.reset(); }

DownloadId DownloadEngine::add(DownloadRequest request) {
  Entry e;
  e.status.request = std::move(request);
  e.key = SameFileKey(e.status.request.path);
  DownloadFailure refusal = DownloadFailure::kNone;
  if (!IsWebAddress(e.status.request.url)) {
    refusal = DownloadFailure::kNotWebAddress;
  } else {
    refusal = CheckFolder(e.status.request.path, &e.status.error_number);
  }
  if (refusal == DownloadFailure::kNone && !worker_->alive()) refusal = DownloadFailure::kTransfer;
  std::lock_guard<std::mutex> lock(shared_->mutex);
  if (refusal == DownloadFailure::kNone && shared_->target_busy(e.key, 0))
    refusal = DownloadFailure::kAlreadyDownloading;
  const DownloadId id = shared_->next_id++;
  e.status.id = id;
  if (refusal != DownloadFailure::kNone) {
    e.status.state = DownloadState::kFailed;
    e.status.failure = refusal;
    if (refusal == DownloadFailure::kTransfer) e.status.transfer_end = TransferEnd::kOtherFailure;
  }
  shared_->entries.emplace(id, std::move(e));
  shared_->bump();
  shared_->wake();
  return id;
}

void DownloadEngine::pause(DownloadId id) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  auto it = shared_->entries.find(id);
  if (it == shared_->entries.end()) return;
  Entry& e = it->second;
  if (e.status.state == DownloadState::kQueued) {
    e.status.state = DownloadState::kPaused;
    shared_->bump();
  } else if (e.status.state == DownloadState::kRunning) {
    e.stop = StopRequest::kPause;
    shared_->wake();
  }
}

void DownloadEngine::resume(DownloadId id) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  auto it = shared_->entries.find(id);
  if (it == shared_->entries.end()) return;
  Entry& e = it->second;
  if (e.status.state == DownloadState::kRunning) {
    e.stop = StopRequest::kNone;  // a pause not carried out yet is withdrawn
    return;
  }
  if (e.status.state == DownloadState::kQueued || e.status.state == DownloadState::kCompleted) return;
  if (e.status.failure == DownloadFailure::kNotWebAddress) return;  // nothing to retry
  if (e.status.state != DownloadState::kPaused && shared_->target_busy(e.key, id)) return;
  int error_number = 0;
  const DownloadFailure folder = CheckFolder(e.status.request.path, &error_number);
  e.status.failure = folder;
  e.status.error_number = error_number;
  e.status.state = folder == DownloadFailure::kNone ? DownloadState::kQueued : DownloadState::kFailed;
  shared_->bump();
  shared_->wake();
}

void DownloadEngine::cancel(DownloadId id) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  auto it = shared_->entries.find(id);
  if (it == shared_->entries.end()) return;
  Entry& e = it->second;
  if (e.status.state == DownloadState::kQueued || e.status.state == DownloadState::kPaused) {
    e.status.state = DownloadState::kCancelled;
    shared_->bump();
  } else if (e.status.state == DownloadState::kRunning) {
    e.stop = StopRequest::kCancel;
    shared_->wake();
  }
}

void DownloadEngine::cancel_all() {
  std::vector<DownloadId> ids;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    for (const auto& [id, e] : shared_->entries)
      if (IsUnfinished(e.status.state)) ids.push_back(id);
  }
  for (DownloadId id : ids) cancel(id);
}

std::optional<DownloadStatus> DownloadEngine::status(DownloadId id) const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  auto it = shared_->entries.find(id);
  if (it == shared_->entries.end()) return std::nullopt;
  return it->second.status;
}

std::vector<DownloadStatus> DownloadEngine::statuses() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  std::vector<DownloadStatus> out;
  out.reserve(shared_->entries.size());
  for (const auto& [id, e] : shared_->entries) out.push_back(e.status);
  return out;
}

int DownloadEngine::active_count() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return static_cast<int>(std::count_if(shared_->entries.begin(), shared_->entries.end(), [](const auto& kv) {
    return kv.second.status.state == DownloadState::kQueued || kv.second.status.state == DownloadState::kRunning;
  }));
}

std::uint64_t DownloadEngine::wait_for_change(std::uint64_t seen, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(shared_->mutex);
  shared_->changed.wait_for(lock, timeout, [&] { return shared_->changes != seen; });
  return shared_->changes;
}

std::uint64_t DownloadEngine::changes() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->changes;
}

}  // namespace pindrel
