// DownloadEngine::Transfer: see download_transfer.h.
#include "net/download_transfer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "net/curl_result.h"
#include "net/curl_transfer.h"

namespace pindrel {

namespace {

// What libcurl reads from the socket at once: larger than its 16 KiB
// default, so that a fast download costs fewer calls and writes.
constexpr long kReceiveBuffer = 256 * 1024;

DownloadFailure FailureOf(PartRefusal refusal) {
  switch (refusal) {
    case PartRefusal::kNone: return DownloadFailure::kNone;
    case PartRefusal::kHttpStatus: return DownloadFailure::kHttpStatus;
    case PartRefusal::kPageInsteadOfFile: return DownloadFailure::kPageInsteadOfFile;
    case PartRefusal::kBadRange: return DownloadFailure::kBadRange;
  }
  return DownloadFailure::kBadRange;
}

}  // namespace

DownloadEngine::Transfer::Transfer(DownloadId id, const DownloadRequest& request, const DownloadSettings& settings,
                                   bool fresh)
    : id_(id),
      request_(request),
      part_(request.path),
      clock_(settings.limits, Clock::now(), TransferLimitChecks{/*deadline=*/false, /*body_cap=*/false}) {
  ask_.refuse_html = request.refuse_html;
  switch (part_.open()) {
    case PartOpen::kOpened: break;
    case PartOpen::kNotAFile: error_number_ = part_.error(); fail(DownloadFailure::kNotAFile); return;
    case PartOpen::kBusy: fail(DownloadFailure::kAlreadyDownloading); return;
    case PartOpen::kFailed: file_failed(part_.error()); return;
  }
  if (!fresh && part_.size() > 0) {
    std::optional<PartMeta> meta = part_.read_meta();
    // A part of another address, or one without its meta file, cannot be
    // checked against the server's file: it restarts from zero.
    if (meta && meta->url == request.url) {
      ask_.part = part_.size();
      ask_.meta = *meta;
      ask_.from = ResumeFrom(ask_.part, ask_.meta);
      overlap_ = part_.read(ask_.from, static_cast<std::size_t>(ask_.part - ask_.from));
      if (overlap_.size() != ask_.part - ask_.from) {
        file_failed(EIO);
        return;
      }
    }
  }
  if (!configure(settings)) {
    failure_ = DownloadFailure::kTransfer;
    end_ = TransferEnd::kOtherFailure;
  }
}

bool DownloadEngine::Transfer::configure(const DownloadSettings& settings) {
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
  if (ok && ask_.part > 0) {
    range_ = std::to_string(ask_.from) + "-";
    ok = e.set(CURLOPT_RANGE, range_.c_str());
    const std::string validator = IfRangeValue(ask_.meta);
    if (ok && !validator.empty()) {
      headers_.reset(curl_slist_append(nullptr, ("If-Range: " + validator).c_str()));
      ok = headers_ && e.set(CURLOPT_HTTPHEADER, headers_.get());
    }
  }
  return ok && e.ok();
}

TransferReport DownloadEngine::Transfer::report() const {
  char* url = nullptr;
  if (easy_.get() == nullptr || curl_easy_getinfo(easy_.get(), CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK) url = nullptr;
  std::string where = HostAndPortOf(url);
  if (where.empty()) where = HostAndPortOf(request_.url.c_str());
  return {end_, where, answer_.status};
}

// The value of a header of the final response; empty when it has none.
std::string DownloadEngine::Transfer::header(const char* name) const {
  curl_header* h = nullptr;
  if (curl_easy_header(easy_.get(), name, 0, CURLH_HEADER, -1, &h) != CURLHE_OK || h == nullptr) return {};
  return h->value;
}

// The final response's head is in: PlanPart decides what becomes of the part.
void DownloadEngine::Transfer::take_head() {
  head_taken_ = true;
  long status = 0;
  curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
  answer_.status = static_cast<int>(status);
  const char* type = nullptr;
  if (curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr)
    answer_.content_type = type;
  curl_off_t length = -1;
  if (curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
    answer_.length = length;
  answer_.content_range = header("Content-Range");
  answer_.etag = header("ETag");
  answer_.last_modified = header("Last-Modified");
  plan_ = PlanPart(ask_, answer_);
  switch (plan_.step) {
    case PartStep::kAppend: end_at_ = plan_.body >= 0 ? static_cast<std::int64_t>(ask_.from) + plan_.body : -1; break;
    case PartStep::kFromZero:
      restart_ = plan_.restart;
      end_at_ = plan_.body;
      break;
    case PartStep::kAlreadyWhole: break;
    case PartStep::kRestart:
      restart_ = plan_.restart;
      again_from_zero_ = true;
      break;
    case PartStep::kFail: fail(FailureOf(plan_.refusal)); break;
  }
}

// False when the transfer is to stop: a failure, a restart, or a body past
// the file's end (its bytes up to the end are written first).
bool DownloadEngine::Transfer::write_body(const char* data, std::size_t n) {
  if (overlap_seen_ < overlap_.size()) {
    // The bytes the part holds, come again: the file is still the one the
    // part began, or the part restarts from zero.
    const std::size_t k = std::min(n, overlap_.size() - overlap_seen_);
    if (std::memcmp(data, overlap_.data() + overlap_seen_, k) != 0) {
      restart_ = DownloadRestart::kFileChanged;
      again_from_zero_ = true;
      return false;
    }
    overlap_seen_ += k;
    data += k;
    n -= k;
    if (n == 0) return true;
  }
  if (!begun_ && plan_.step == PartStep::kFromZero) {
    // Only now that the new body comes does it replace what the part held.
    if (!part_.start_from_zero(PartMeta{request_.url, answer_.etag, answer_.last_modified, plan_.total})) {
      file_failed(part_.error());
      return false;
    }
  }
  begun_ = true;
  std::size_t room = n;
  if (end_at_ >= 0) room = static_cast<std::size_t>(std::max<std::int64_t>(0, end_at_ - static_cast<std::int64_t>(part_.size())));
  if (!part_.append(data, std::min(n, room))) {
    file_failed(part_.error());
    return false;
  }
  if (n > room) {
    // More than the range or the length announced: the part holds the
    // file's bytes up to its end, and the rest is not the file's.
    fail(DownloadFailure::kBadRange);
    return false;
  }
  return true;
}

DownloadState DownloadEngine::Transfer::finish(CURLcode code) {
  if (code == CURLE_OK && !head_taken_) take_head();
  DownloadState state = DownloadState::kFailed;
  if (failure_ == DownloadFailure::kNone && again_from_zero_) {
    state = DownloadState::kQueued;
  } else if (failure_ == DownloadFailure::kNone && code != CURLE_OK) {
    fail(TransferEndOfCurlResult(easy_.get(), code, {answered_, head_.complete()}));
    curl_code_ = code;
  } else if (failure_ == DownloadFailure::kNone) {
    end_ = TransferEnd::kCompleted;
    state = complete();
  }
  if (state != DownloadState::kCompleted) part_.drop_if_empty();
  return state;
}

// The transfer came whole: the part is checked, synced, handed to
// finish_part and renamed.
DownloadState DownloadEngine::Transfer::complete() {
  if (plan_.step == PartStep::kFromZero && !begun_) {
    // An empty answer never costs a part; over nothing, it is an empty file.
    if (ask_.part > 0) {
      fail(DownloadFailure::kBadRange);
      return DownloadState::kFailed;
    }
    if (!part_.start_from_zero(PartMeta{request_.url, answer_.etag, answer_.last_modified, 0})) return file_failed(part_.error());
  }
  const std::int64_t whole = plan_.total >= 0 ? plan_.total : end_at_;
  if ((whole >= 0 && part_.size() != static_cast<std::uint64_t>(whole)) || overlap_seen_ < overlap_.size()) {
    fail(TransferEnd::kCutShort);
    return DownloadState::kFailed;
  }
  if (!part_.sync()) return file_failed(part_.error());
  if (request_.finish_part) {
    part_finish_ = request_.finish_part(PartPath(request_.path));
    if (!part_.sync()) return file_failed(part_.error());
  }
  if (!part_.take_name(request_.overwrite)) {
    if (part_.error() == EEXIST) {
      fail(DownloadFailure::kTargetExists);
      return DownloadState::kFailed;
    }
    return file_failed(part_.error());
  }
  return DownloadState::kCompleted;
}

void DownloadEngine::Transfer::fail(DownloadFailure why) {
  if (failure_ == DownloadFailure::kNone) failure_ = why;
}

void DownloadEngine::Transfer::fail(TransferEnd end) {
  if (failure_ != DownloadFailure::kNone) return;
  failure_ = DownloadFailure::kTransfer;
  end_ = end;
}

DownloadState DownloadEngine::Transfer::file_failed(int error) {
  error_number_ = error;
  if (part_.not_a_file()) {
    fail(DownloadFailure::kNotAFile);
  } else {
    fail(error == ENOSPC || error == EDQUOT ? DownloadFailure::kDiskFull : DownloadFailure::kWriteFailed);
  }
  return DownloadState::kFailed;
}

size_t DownloadEngine::Transfer::on_body(char* data, size_t size, size_t count, void* user) {
  auto* self = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  self->clock_.received(n, Clock::now());
  if (!self->head_taken_) self->take_head();
  switch (self->plan_.step) {
    case PartStep::kAppend:
    case PartStep::kFromZero: return self->failure_ == DownloadFailure::kNone && self->write_body(data, n) ? n : 0;
    case PartStep::kAlreadyWhole: return n;  // the few bytes of a 416's own body
    case PartStep::kRestart:
    case PartStep::kFail: return 0;
  }
  return 0;
}

size_t DownloadEngine::Transfer::on_header(char* data, size_t size, size_t count, void* user) {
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

int DownloadEngine::Transfer::on_connected(void* user, char*, char*, int, int) {
  static_cast<Transfer*>(user)->clock_.connected(Clock::now());
  return CURL_PREREQFUNC_OK;
}

}  // namespace pindrel
