// DownloadEngine: see download_engine.h.
//
// The caller's thread and the worker share one table of entries under a
// mutex: the caller adds entries and asks for pauses and cancels by setting a
// request on an entry; the worker owns every libcurl handle and part file
// (download_transfer.h), starts queued entries while fewer than max_running
// run, drives the multi handle, and writes each transfer's progress back into
// its entry. Every change of state goes through Shared::set_state.
// curl_multi_wakeup ends the worker's wait when the caller asked for
// something.
#include "net/download_engine.h"

#include <curl/curl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "foundation/folder_access.h"
#include "foundation/web_address.h"
#include "net/curl_result.h"
#include "net/download_transfer.h"

namespace pindrel {

namespace {

using Clock = std::chrono::steady_clock;

// How often the progress of a running download is published.
constexpr std::chrono::milliseconds kPublishEvery{200};
// The worker's nice value, above the program's own (0).
constexpr int kWorkerNice = 5;
// The longest the worker sleeps between two looks at its limits.
constexpr int kPollMs = 100;

// A folder the download may write its part and its file into, and a final
// name it may take.
DownloadFailure CheckTarget(const DownloadRequest& request, int* error_number) {
  std::filesystem::path folder = std::filesystem::path(request.path).parent_path();
  if (folder.empty()) folder = ".";
  const FolderCheck check = check_folder(folder.string());
  *error_number = check.error_number;
  switch (check.access) {
    case FolderAccess::kMissing: return DownloadFailure::kFolderMissing;
    case FolderAccess::kNotWritable: return DownloadFailure::kFolderNotWritable;
    case FolderAccess::kWritable: break;
  }
  struct stat st {};
  if (!request.overwrite && ::lstat(request.path.c_str(), &st) == 0) return DownloadFailure::kTargetExists;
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
    case DownloadFailure::kNotAFile: return "not a regular file at the part's name";
    case DownloadFailure::kTransfer: return "transfer failed";
    case DownloadFailure::kHttpStatus: return "HTTP error status";
    case DownloadFailure::kPageInsteadOfFile: return "a web page instead of the file";
    case DownloadFailure::kBadRange: return "the server's answer does not fit the request";
    case DownloadFailure::kDiskFull: return "disk full";
    case DownloadFailure::kWriteFailed: return "file cannot be written";
    case DownloadFailure::kTargetExists: return "the file exists already";
  }
  return "?";
}

bool IsFinished(DownloadState state) {
  return state == DownloadState::kCompleted || state == DownloadState::kFailed ||
         state == DownloadState::kCancelled;
}

bool IsActive(DownloadState state) { return state == DownloadState::kQueued || state == DownloadState::kRunning; }

bool CanPause(DownloadState state) { return IsActive(state); }

bool CanResume(const DownloadStatus& s) {
  return s.state == DownloadState::kPaused || s.state == DownloadState::kCancelled ||
         (s.state == DownloadState::kFailed && s.failure != DownloadFailure::kNotWebAddress);
}

// What the caller asks of a running entry; the worker carries it out.
enum class StopRequest { kNone, kPause, kCancel };

struct DownloadEngine::Entry {
  DownloadStatus status;
  std::string key;              // SameFileKey of the target
  StopRequest stop = StopRequest::kNone;
  bool fresh = false;           // the next run ignores the part (after a 416)
  bool starting = false;        // queued, its transfer being built by the worker
};

struct DownloadEngine::Shared {
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::map<DownloadId, Entry> entries;  // in the order they came
  DownloadId next_id = 1;
  std::uint64_t changes = 0;
  bool quit = false;
  CURLM* multi = nullptr;  // for curl_multi_wakeup; owned by the worker

  // With the mutex held: the one place a download changes its state, and
  // what the state implies for the rest of its status.
  void SetState(Entry& e, DownloadState state, DownloadFailure failure = DownloadFailure::kNone) {
    DownloadStatus& s = e.status;
    s.state = state;
    s.failure = state == DownloadState::kFailed ? failure : DownloadFailure::kNone;
    if (state != DownloadState::kRunning) {
      s.bytes_per_second = 0;
      s.seconds_left = state == DownloadState::kCompleted ? 0 : -1;
      e.stop = StopRequest::kNone;  // a stop asked for while it ended anyway: the end stands
    }
    if (state == DownloadState::kQueued) Wake();  // the worker starts it
    ++changes;
    changed.notify_all();
  }
  void Wake() const {
    if (multi != nullptr) curl_multi_wakeup(multi);
  }
  bool TargetBusy(const std::string& key, DownloadId except) const {
    for (const auto& [id, e] : entries) {
      if (id != except && e.key == key && (IsActive(e.status.state) || e.status.state == DownloadState::kPaused))
        return true;
    }
    return false;
  }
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
    if (multi_ != nullptr) thread_ = std::thread([this] { Run(); });
  }

  ~Worker() {
    {
      std::lock_guard<std::mutex> lock(shared_->mutex);
      shared_->quit = true;
    }
    shared_->Wake();
    if (thread_.joinable()) thread_.join();
    {
      std::lock_guard<std::mutex> lock(shared_->mutex);
      shared_->multi = nullptr;
    }
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
  }

  bool Alive() const { return multi_ != nullptr; }

 private:
  void Run() {
    // A download is background work: the thread that draws the windows
    // comes first when both want the processor. (On Linux a thread's nice
    // value is its own.)
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWorkerNice);
    while (true) {
      std::vector<Start> starts;
      {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        if (shared_->quit) break;
        CarryOutRequests();
        starts = TakeQueued();
      }
      StartTransfers(starts);
      int still = 0;
      curl_multi_perform(multi_, &still);
      CollectFinished();
      const Clock::time_point now = Clock::now();
      CheckLimits(now);
      Publish(now);
      // A download queued again (to start from zero) goes at once.
      if (!requeued_) curl_multi_poll(multi_, nullptr, 0, running_.empty() ? 1000 : kPollMs, nullptr);
      requeued_ = false;
    }
    // Leaving: every transfer stops where it is; the parts stay.
    for (auto& [id, t] : running_) curl_multi_remove_handle(multi_, t->Easy());
    running_.clear();
  }

  // A queued entry the worker takes up: what it needs to build its transfer
  // without the mutex.
  struct Start {
    DownloadId id;
    DownloadRequest request;
    bool fresh;
  };

  // With the mutex held.
  void CarryOutRequests() {
    for (auto it = running_.begin(); it != running_.end();) {
      Entry& e = shared_->entries.at(it->first);
      if (e.stop == StopRequest::kNone) {
        ++it;
        continue;
      }
      curl_multi_remove_handle(multi_, it->second->Easy());
      e.status.bytes = it->second->Bytes();
      shared_->SetState(e, e.stop == StopRequest::kPause ? DownloadState::kPaused : DownloadState::kCancelled);
      it = running_.erase(it);
    }
  }

  // With the mutex held: the queued entries that get a running place. They
  // stay queued (a pause or a cancel still takes them at once) until their
  // transfer is built.
  std::vector<Start> TakeQueued() {
    std::vector<Start> out;
    for (auto& [id, e] : shared_->entries) {
      if (static_cast<int>(running_.size() + out.size()) >= settings_.max_running) break;
      if (e.status.state != DownloadState::kQueued || e.starting) continue;
      out.push_back(Start{id, e.status.request, e.fresh});
      e.fresh = false;
      e.starting = true;
    }
    return out;
  }

  // Opens the parts and sets up the handles (file work: without the mutex),
  // then hands them to the multi handle and marks them running.
  void StartTransfers(const std::vector<Start>& starts) {
    for (const Start& s : starts) {
      auto t = std::make_unique<Transfer>(s.id, s.request, settings_, s.fresh);
      const bool ready = t->Ready() && curl_multi_add_handle(multi_, t->Easy()) == CURLM_OK;
      if (!ready && t->Ready()) t->Fail(TransferEnd::kOtherFailure);
      std::unique_lock<std::mutex> lock(shared_->mutex);
      Entry& e = shared_->entries.at(s.id);
      e.starting = false;
      if (e.status.state != DownloadState::kQueued) {  // paused or cancelled meanwhile
        if (ready) curl_multi_remove_handle(multi_, t->Easy());
        continue;
      }
      if (!ready) {
        lock.unlock();
        End(*t, DownloadState::kFailed);
        continue;
      }
      e.status.transfer = {};
      e.status.part_finish.reset();
      e.status.resumed_from = t->ResumedFrom();
      e.status.bytes = t->Bytes();
      t->Rate().Sample(Clock::now(), t->Bytes());
      running_.emplace(s.id, std::move(t));
      shared_->SetState(e, DownloadState::kRunning);
    }
  }

  void CollectFinished() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      void* user = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &user);
      auto* t = static_cast<Transfer*>(user);
      const CURLcode code = msg->data.result;
      curl_multi_remove_handle(multi_, t->Easy());
      const DownloadState state = t->Finish(code);
      End(*t, state);
    }
  }

  void CheckLimits(Clock::time_point now) {
    std::vector<Transfer*> over;
    for (auto& [id, t] : running_) {
      const TransferEnd end = t->LimitClock().Check(now);
      if (end == TransferEnd::kNotEnded) continue;
      t->Fail(end);
      over.push_back(t.get());
    }
    for (Transfer* t : over) {
      curl_multi_remove_handle(multi_, t->Easy());
      End(*t, t->Finish(CURLE_ABORTED_BY_CALLBACK));
    }
  }

  // Writes the end of a transfer into its entry and lets it go.
  void End(Transfer& t, DownloadState state) {
    const DownloadId id = t.Id();
    {
      std::lock_guard<std::mutex> lock(shared_->mutex);
      Entry& e = shared_->entries.at(id);
      DownloadStatus& s = e.status;
      s.bytes = t.Bytes();
      s.total = t.Total();
      s.content_type = t.ContentType();
      s.transfer = t.Report();
      s.error_number = t.ErrorNumber();
      s.curl_code = t.CurlCode();
      s.part_finish = t.FinishOfPart();
      if (t.Restart() != DownloadRestart::kNone) s.restart = t.Restart();
      if (state == DownloadState::kQueued) {
        requeued_ = true;
        e.fresh = t.AgainFromZero();
        s.bytes = 0;
      }
      shared_->SetState(e, state, t.Failure());
    }
    running_.erase(id);
  }

  void Publish(Clock::time_point now) {
    if (now < next_publish_ || running_.empty()) return;
    next_publish_ = now + kPublishEvery;
    std::lock_guard<std::mutex> lock(shared_->mutex);
    for (auto& [id, t] : running_) {
      DownloadStatus& s = shared_->entries.at(id).status;
      t->Rate().Sample(now, t->Bytes());
      s.bytes = t->Bytes();
      s.total = t->Total();
      s.transfer = t->Report();
      if (t->Restart() != DownloadRestart::kNone) s.restart = t->Restart();
      s.bytes_per_second = t->Rate().BytesPerSecond();
      s.seconds_left = t->Rate().SecondsLeft(s.bytes, s.total);
    }
    ++shared_->changes;
    shared_->changed.notify_all();
  }

  std::shared_ptr<Shared> shared_;
  const DownloadSettings settings_;
  CURLM* multi_;
  std::map<DownloadId, std::unique_ptr<Transfer>> running_;
  Clock::time_point next_publish_{};
  bool requeued_ = false;
  std::thread thread_;
};

DownloadEngine::DownloadEngine(DownloadSettings settings)
    : shared_(std::make_shared<Shared>()), worker_(std::make_unique<Worker>(shared_, std::move(settings))) {}

DownloadEngine::~DownloadEngine() { worker_.reset(); }

DownloadId DownloadEngine::Add(DownloadRequest request) {
  Entry e;
  e.status.request = std::move(request);
  e.key = SameFileKey(e.status.request.path);
  DownloadFailure refusal = DownloadFailure::kNone;
  if (!is_web_address(e.status.request.url)) {
    refusal = DownloadFailure::kNotWebAddress;
  } else {
    refusal = CheckTarget(e.status.request, &e.status.error_number);
  }
  if (refusal == DownloadFailure::kNone && !worker_->Alive()) {
    refusal = DownloadFailure::kTransfer;
    e.status.transfer.end = TransferEnd::kOtherFailure;
  }
  std::lock_guard<std::mutex> lock(shared_->mutex);
  if (refusal == DownloadFailure::kNone && shared_->TargetBusy(e.key, 0))
    refusal = DownloadFailure::kAlreadyDownloading;
  const DownloadId id = shared_->next_id++;
  e.status.id = id;
  Entry& added = shared_->entries.emplace(id, std::move(e)).first->second;
  shared_->SetState(added, refusal == DownloadFailure::kNone ? DownloadState::kQueued : DownloadState::kFailed,
                     refusal);
  return id;
}

void DownloadEngine::Pause(DownloadId id) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  auto it = shared_->entries.find(id);
  if (it == shared_->entries.end()) return;
  Entry& e = it->second;
  if (e.status.state == DownloadState::kQueued) {
    shared_->SetState(e, DownloadState::kPaused);
  } else if (e.status.state == DownloadState::kRunning) {
    e.stop = StopRequest::kPause;
    shared_->Wake();
  }
}

void DownloadEngine::Resume(DownloadId id) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  auto it = shared_->entries.find(id);
  if (it == shared_->entries.end()) return;
  Entry& e = it->second;
  if (e.status.state == DownloadState::kRunning) {
    e.stop = StopRequest::kNone;  // a pause not carried out yet is withdrawn
    return;
  }
  if (!CanResume(e.status)) return;
  if (e.status.state != DownloadState::kPaused && shared_->TargetBusy(e.key, id)) return;
  int error_number = 0;
  const DownloadFailure refusal = CheckTarget(e.status.request, &error_number);
  e.status.error_number = error_number;
  shared_->SetState(e, refusal == DownloadFailure::kNone ? DownloadState::kQueued : DownloadState::kFailed, refusal);
}

void DownloadEngine::Cancel(DownloadId id) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  auto it = shared_->entries.find(id);
  if (it == shared_->entries.end()) return;
  Entry& e = it->second;
  if (e.status.state == DownloadState::kQueued || e.status.state == DownloadState::kPaused) {
    shared_->SetState(e, DownloadState::kCancelled);
  } else if (e.status.state == DownloadState::kRunning) {
    e.stop = StopRequest::kCancel;
    shared_->Wake();
  }
}

void DownloadEngine::CancelAll() {
  std::vector<DownloadId> ids;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    for (const auto& [id, e] : shared_->entries)
      if (!IsFinished(e.status.state)) ids.push_back(id);
  }
  for (DownloadId id : ids) Cancel(id);
}

std::optional<DownloadStatus> DownloadEngine::Status(DownloadId id) const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  auto it = shared_->entries.find(id);
  if (it == shared_->entries.end()) return std::nullopt;
  return it->second.status;
}

std::vector<DownloadStatus> DownloadEngine::Statuses() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  std::vector<DownloadStatus> out;
  out.reserve(shared_->entries.size());
  for (const auto& [id, e] : shared_->entries) out.push_back(e.status);
  return out;
}

int DownloadEngine::ActiveCount() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return static_cast<int>(std::count_if(shared_->entries.begin(), shared_->entries.end(),
                                        [](const auto& kv) { return IsActive(kv.second.status.state); }));
}

std::uint64_t DownloadEngine::WaitForChange(std::uint64_t seen, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(shared_->mutex);
  shared_->changed.wait_for(lock, timeout, [&] { return shared_->changes != seen; });
  return shared_->changes;
}

std::uint64_t DownloadEngine::Changes() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->changes;
}

}  // namespace pindrel
