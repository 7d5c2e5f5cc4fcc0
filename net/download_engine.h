// Downloads of whole files in the background: a worker thread with its own
// libcurl multi handle runs up to three at a time and keeps the rest queued in
// the order they came; the caller's thread never waits for the network.
//
//   DownloadEngine engine;
//   const DownloadId id = engine.add({"http://127.0.0.1:8080/a.mp4", "/tmp/a.mp4"});
//   engine.status(id)->bytes ...           // read from any thread, any time
//   engine.pause(id); engine.resume(id);   // the part stays and is resumed
//   engine.wait_for_change(seen, 200ms)    // for callers without an event loop
//
// The life of a download:
//   1. add() checks the address, the folder and the final name; queued.
//   2. The worker opens and locks "NAME.part" (part_file.h) and asks for the
//      file, with a Range when the part can be resumed (download_part.h).
//   3. PlanPart reads the answer: append, from zero, already whole, restart.
//   4. The body goes into the part, never past the file's length.
//   5. Whole: finish_part runs, then the part takes the final name.
//
// A file that stands under the final name is replaced only with overwrite.
// Nothing but a regular file of the download's own is written, and a second
// writer of the same part, in this program or another, is refused
// (part_file.h). A part without its meta file, or one made from another
// address, is never resumed: it restarts from zero. Pause, cancel and any
// failure (a limit of TransferLimits kept by a TransferLimitClock, an HTTP
// error status, a connection cut short, a full disk) keep the part, so the
// same file downloaded to the same place goes on where it stopped.
//
// Nothing here knows of a GUI: views poll status() (it is cheap) or wait in
// wait_for_change().
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/download_part.h"
#include "net/transfer_end.h"
#include "net/transfer_limits.h"

namespace pindrel {

using DownloadId = int;

enum class DownloadState {
  kQueued,     // waiting for one of the running places
  kRunning,
  kPaused,     // stopped by the user; resume() queues it again
  kCancelled,  // stopped by the user; the part stays for a later download
  kCompleted,  // the file stands under its final name
  kFailed,     // see failure
};

// Why a download failed: its own reasons, and kTransfer for the transfer's
// own end (a limit, a refused connection, a body cut short...), which
// DownloadStatus::transfer names in the library's one vocabulary.
enum class DownloadFailure {
  kNone,
  kNotWebAddress,       // the link is not http:// or https://
  kFolderMissing,       // the target's folder does not exist
  kFolderNotWritable,   // ... or cannot be written
  kAlreadyDownloading,  // another download, in this program or another, is
                        // writing the same target
  kNotAFile,            // a link, a FIFO... stands at the part's name or the
                        // meta's temporary one: nothing is written through it
  kTransfer,            // see transfer.end
  kHttpStatus,          // the server answered with an error status (transfer.status)
  kPageInsteadOfFile,   // an HTML page came for a link that must give a media file
  kBadRange,            // an answer that does not fit the request: a 206 that
                        // does not continue the part, a body past its range,
                        // an empty answer to a resume
  kDiskFull,            // ENOSPC or EDQUOT while writing
  kWriteFailed,         // the part could not be opened, written or renamed (error_number)
  kTargetExists,        // the final name is taken and overwrite is off
};

// What finish_part did to a whole part (tags written, say), for the views.
struct PartFinish {
  bool done = false;   // it changed the part as it meant to
  std::string note;    // why not, when !done; empty otherwise
};

struct DownloadRequest {
  std::string url;
  std::string path;           // the final file name
  // An HTML answer is a failure (kPageInsteadOfFile): for links that must
  // give a media file, where a page means the link is not one.
  bool refuse_html = false;
  // Replace a file that already stands under the final name. Without it the
  // download fails with kTargetExists (at add(), or at the final rename, which
  // never replaces), and its part stays.
  bool overwrite = false;
  // Run on the engine's worker once the part is whole, before it takes its
  // final name; gets the part's path. Whatever it answers, the download ends
  // as completed (its answer is kept in DownloadStatus::part_finish).
  std::function<PartFinish(const std::string& part_path)> finish_part;
};

struct DownloadStatus {
  DownloadId id = 0;
  DownloadRequest request;
  DownloadState state = DownloadState::kQueued;
  std::uint64_t bytes = 0;          // held in the part (the file once complete)
  std::int64_t total = -1;          // the whole file; -1 while unknown
  double bytes_per_second = 0;      // over the last few seconds; 0 unless running
  std::int64_t seconds_left = -1;   // -1 while unknown
  std::uint64_t resumed_from = 0;   // bytes the part held when this run began
  DownloadRestart restart = DownloadRestart::kNone;
  DownloadFailure failure = DownloadFailure::kNone;
  // How the last transfer ended (end: for kTransfer), the "host:port" it
  // ended at (after redirections: the one that failed), and the status of
  // its final response (0 until one came).
  TransferReport transfer;
  int error_number = 0;             // errno of a file failure
  int curl_code = 0;                // libcurl's result, for kTransfer
  std::string content_type;         // of the final response
  std::optional<PartFinish> part_finish;  // set once finish_part ran
};

// "queued", "running", ...; "disk full", ...: for logs and the command line.
const char* DownloadStateName(DownloadState state);
const char* DownloadFailureName(DownloadFailure failure);
bool IsFinished(DownloadState state);  // completed, failed or cancelled
bool IsActive(DownloadState state);    // queued or running: moving by itself
bool CanPause(DownloadState state);    // queued or running
// Paused, cancelled, or failed for a cause a retry may mend.
bool CanResume(const DownloadStatus& status);

struct DownloadSettings {
  TransferLimits limits;   // connect_timeout, idle_timeout and the low-speed window
  int max_running = 3;
  std::string ca_file;     // a CA bundle in place of the system's (empty: the system's)
};

class DownloadEngine {
 public:
  explicit DownloadEngine(DownloadSettings settings = {});
  // Stops every transfer (their parts stay) and joins the worker.
  ~DownloadEngine();
  DownloadEngine(const DownloadEngine&) = delete;
  DownloadEngine& operator=(const DownloadEngine&) = delete;

  // Queues a download. A request that cannot run (not a web address, a
  // folder that is missing or not writable, a target already being written)
  // is recorded as failed at once, with its cause.
  DownloadId Add(DownloadRequest request);
  // Running or queued -> paused; paused, failed or cancelled -> queued again
  // (resuming its part); cancel: anything unfinished -> cancelled.
  void Pause(DownloadId id);
  void Resume(DownloadId id);
  void Cancel(DownloadId id);
  // Cancels every unfinished download (the program is closing).
  void CancelAll();

  std::optional<DownloadStatus> Status(DownloadId id) const;
  std::vector<DownloadStatus> Statuses() const;
  // Queued or running, i.e. still moving by itself.
  int ActiveCount() const;

  // A counter that grows with every change of any status; waits until it
  // differs from `seen` or the time is up, and returns it.
  std::uint64_t WaitForChange(std::uint64_t seen, std::chrono::milliseconds timeout) const;
  std::uint64_t Changes() const;

 private:
  struct Entry;
  struct Shared;
  class Transfer;
  class Worker;
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<Worker> worker_;
};

}  // namespace pindrel
