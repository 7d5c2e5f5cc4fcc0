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
  switch (part_.Open()) {
    case PartOpen::kOpened: break;
    case PartOpen::kNotAFile: error_number_ = part_.Error(); Fail(DownloadFailure::kNotAFile); return;
    case PartOpen::kBusy: Fail(DownloadFailure::kAlreadyDownloading); return;
    case PartOpen::kFailed: FileFailed(part_.Error()); return;
  }
  if (!fresh && part_.Size() > 0) {
    std::optional<PartMeta> meta = part_.ReadMeta();
    // A part of another address, or one without its meta file, cannot be
    // checked against the server's file: it restarts from zero.
    if (meta && meta->url == request.url) {
      ask_.part = part_.Size();
      ask_.meta = *meta;
      ask_.from = ResumeFrom(ask_.part, ask_.meta);
      overlap_ = part_.Read(ask_.from, static_cast<std::size_t>(ask_.part - ask_.from));
      if (overlap_.size() != ask_.part - ask_.from) {
        FileFailed(EIO);
        return;
      }
    }
  }
  if (!Configure(settings)) {
    failure_ = DownloadFailure::kTransfer;
    end_ = TransferEnd::kOtherFailure;
  }
}

bool DownloadEngine::Transfer::Configure(const DownloadSettings& settings) {
  CurlEasy& e = easy_;
  bool ok = e.Set(CURLOPT_URL, request_.url.c_str()) && e.Set(CURLOPT_PROTOCOLS_STR, "http,https") &&
            e.Set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https") && e.Set(CURLOPT_FOLLOWLOCATION, 1L) &&
            e.Set(CURLOPT_MAXREDIRS, settings.limits.max_redirects) && e.Set(CURLOPT_NOSIGNAL, 1L) &&
            e.Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.limits.connect_timeout.count())) &&
            e.Set(CURLOPT_BUFFERSIZE, kReceiveBuffer) && e.Set(CURLOPT_SSL_VERIFYPEER, 1L) &&
            e.Set(CURLOPT_SSL_VERIFYHOST, 2L) && e.Set(CURLOPT_PROXY, "") &&
            (settings.ca_file.empty() || e.Set(CURLOPT_CAINFO, settings.ca_file.c_str())) &&
            e.Set(CURLOPT_PRIVATE, static_cast<void*>(this)) && e.Set(CURLOPT_WRITEFUNCTION, &OnBody) &&
            e.Set(CURLOPT_WRITEDATA, this) && e.Set(CURLOPT_HEADERFUNCTION, &OnHeader) &&
            e.Set(CURLOPT_HEADERDATA, this) && e.Set(CURLOPT_PREREQFUNCTION, &OnConnected) &&
            e.Set(CURLOPT_PREREQDATA, this);
  if (ok && ask_.part > 0) {
    range_ = std::to_string(ask_.from) + "-";
    ok = e.Set(CURLOPT_RANGE, range_.c_str());
    const std::string validator = IfRangeValue(ask_.meta);
    if (ok && !validator.empty()) {
      headers_.reset(curl_slist_append(nullptr, ("If-Range: " + validator).c_str()));
      ok = headers_ && e.Set(CURLOPT_HTTPHEADER, headers_.get());
    }
  }
  return ok && e.Ok();
}

TransferReport DownloadEngine::Transfer::Report() const {
  char* url = nullptr;
  if (easy_.Get() == nullptr || curl_easy_getinfo(easy_.Get(), CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK) url = nullptr;
  std::string where = HostAndPortOf(url);
  if (where.empty()) where = HostAndPortOf(request_.url.c_str());
  return {end_, where, answer_.status};
}

// The value of a header of the final response; empty when it has none.
std::string DownloadEngine::Transfer::Header(const char* name) const {
  curl_header* h = nullptr;
  if (curl_easy_header(easy_.Get(), name, 0, CURLH_HEADER, -1, &h) != CURLHE_OK || h == nullptr) return {};
  return h->value;
}

// The final response's head is in: PlanPart decides what becomes of the part.
void DownloadEngine::Transfer::TakeHead() {
  head_taken_ = true;
  long status = 0;
  curl_easy_getinfo(easy_.Get(), CURLINFO_RESPONSE_CODE, &status);
  answer_.status = static_cast<int>(status);
  const char* type = nullptr;
  if (curl_easy_getinfo(easy_.Get(), CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr)
    answer_.content_type = type;
  curl_off_t length = -1;
  if (curl_easy_getinfo(easy_.Get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
    answer_.length = length;
  answer_.content_range = Header("Content-Range");
  answer_.etag = Header("ETag");
  answer_.last_modified = Header("Last-Modified");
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
    case PartStep::kFail: Fail(FailureOf(plan_.refusal)); break;
  }
}

// False when the transfer is to stop: a failure, a restart, or a body past
// the file's end (its bytes up to the end are written first).
bool DownloadEngine::Transfer::WriteBody(const char* data, std::size_t n) {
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
    if (!part_.StartFromZero(PartMeta{request_.url, answer_.etag, answer_.last_modified, plan_.total})) {
      FileFailed(part_.Error());
      return false;
    }
  }
  begun_ = true;
  std::size_t room = n;
  if (end_at_ >= 0) room = static_cast<std::size_t>(std::max<std::int64_t>(0, end_at_ - static_cast<std::int64_t>(part_.Size())));
  if (!part_.Append(data, std::min(n, room))) {
    FileFailed(part_.Error());
    return false;
  }
  if (n > room) {
    // More than the range or the length announced: the part holds the
    // file's bytes up to its end, and the rest is not the file's.
    Fail(DownloadFailure::kBadRange);
    return false;
  }
  return true;
}

DownloadState DownloadEngine::Transfer::Finish(CURLcode code) {
  if (code == CURLE_OK && !head_taken_) TakeHead();
  DownloadState state = DownloadState::kFailed;
  if (failure_ == DownloadFailure::kNone && again_from_zero_) {
    state = DownloadState::kQueued;
  } else if (failure_ == DownloadFailure::kNone && code != CURLE_OK) {
    Fail(TransferEndOfCurlResult(easy_.Get(), code, {answered_, head_.Complete()}));
    curl_code_ = code;
  } else if (failure_ == DownloadFailure::kNone) {
    end_ = TransferEnd::kCompleted;
    state = Complete();
  }
  if (state != DownloadState::kCompleted) part_.DropIfEmpty();
  return state;
}

// The transfer came whole: the part is checked, synced, handed to
// finish_part and renamed.
DownloadState DownloadEngine::Transfer::Complete() {
  if (plan_.step == PartStep::kFromZero && !begun_) {
    // An empty answer never costs a part; over nothing, it is an empty file.
    if (ask_.part > 0) {
      Fail(DownloadFailure::kBadRange);
      return DownloadState::kFailed;
    }
    if (!part_.StartFromZero(PartMeta{request_.url, answer_.etag, answer_.last_modified, 0})) return FileFailed(part_.Error());
  }
  const std::int64_t whole = plan_.total >= 0 ? plan_.total : end_at_;
  if ((whole >= 0 && part_.Size() != static_cast<std::uint64_t>(whole)) || overlap_seen_ < overlap_.size()) {
    Fail(TransferEnd::kCutShort);
    return DownloadState::kFailed;
  }
  if (!part_.Sync()) return FileFailed(part_.Error());
  if (request_.finish_part) {
    part_finish_ = request_.finish_part(PartPath(request_.path));
    if (!part_.Sync()) return FileFailed(part_.Error());
  }
  if (!part_.TakeName(request_.overwrite)) {
    if (part_.Error() == EEXIST) {
      Fail(DownloadFailure::kTargetExists);
      return DownloadState::kFailed;
    }
    return FileFailed(part_.Error());
  }
  return DownloadState::kCompleted;
}

void DownloadEngine::Transfer::Fail(DownloadFailure why) {
  if (failure_ == DownloadFailure::kNone) failure_ = why;
}

void DownloadEngine::Transfer::Fail(TransferEnd end) {
  if (failure_ != DownloadFailure::kNone) return;
  failure_ = DownloadFailure::kTransfer;
  end_ = end;
}

DownloadState DownloadEngine::Transfer::FileFailed(int error) {
  error_number_ = error;
  if (part_.NotAFile()) {
    Fail(DownloadFailure::kNotAFile);
  } else {
    Fail(error == ENOSPC || error == EDQUOT ? DownloadFailure::kDiskFull : DownloadFailure::kWriteFailed);
  }
  return DownloadState::kFailed;
}

size_t DownloadEngine::Transfer::OnBody(char* data, size_t size, size_t count, void* user) {
  auto* self = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  self->clock_.Received(n, Clock::now());
  if (!self->head_taken_) self->TakeHead();
  switch (self->plan_.step) {
    case PartStep::kAppend:
    case PartStep::kFromZero: return self->failure_ == DownloadFailure::kNone && self->WriteBody(data, n) ? n : 0;
    case PartStep::kAlreadyWhole: return n;  // the few bytes of a 416's own body
    case PartStep::kRestart:
    case PartStep::kFail: return 0;
  }
  return 0;
}

size_t DownloadEngine::Transfer::OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* self = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  const Clock::time_point now = Clock::now();
  self->clock_.Received(n, now);
  const std::string_view line(data, n);
  if (line.starts_with("HTTP/")) self->answered_ = true;
  // A redirection's head is over; libcurl follows it on a new connection,
  // which the connect clock times rather than the idle one.
  if (self->head_.AddLine(line)) self->clock_.Redirected(now);
  return n;
}

int DownloadEngine::Transfer::OnConnected(void* user, char*, char*, int, int) {
  static_cast<Transfer*>(user)->clock_.Connected(Clock::now());
  return CURL_PREREQFUNC_OK;
}

}  // namespace pindrel
