// One running download of DownloadEngine: its easy handle, its part file and
// what the answer made of them. Built and driven by the engine's worker only.
//
//   Transfer t(id, request, settings, /*fresh=*/false);   // opens the part
//   if (t.ready()) curl_multi_add_handle(multi, t.easy());
//   ... libcurl calls on_body / on_header ...
//   const DownloadState end = t.finish(code);   // completed, failed, queued
//
// The body goes into the part as PlanPart (download_part.h) says, never past
// the file's length; a resume without a validator first sees the overlap
// bytes come again as the part holds them.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "net/curl_easy.h"
#include "net/download_engine.h"
#include "net/download_part.h"
#include "net/download_rate.h"
#include "net/part_file.h"
#include "net/response_head.h"
#include "net/transfer_limit_clock.h"

namespace pindrel {

class DownloadEngine::Transfer {
 public:
  using Clock = std::chrono::steady_clock;

  // Opens and locks the part; `fresh` ignores what it holds (after a 416).
  Transfer(DownloadId id, const DownloadRequest& request, const DownloadSettings& settings, bool fresh);
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  DownloadId Id() const { return id_; }
  CURL* Easy() const { return easy_.Get(); }
  // The part is open and the handle set up; otherwise failure() says why.
  bool Ready() const { return failure_ == DownloadFailure::kNone; }
  std::uint64_t ResumedFrom() const { return ask_.part; }
  std::uint64_t Bytes() const { return part_.Size(); }
  std::int64_t Total() const { return plan_.total; }
  DownloadFailure Failure() const { return failure_; }
  int ErrorNumber() const { return error_number_; }
  int CurlCode() const { return curl_code_; }
  const std::string& ContentType() const { return answer_.content_type; }
  DownloadRestart Restart() const { return restart_; }
  bool AgainFromZero() const { return again_from_zero_; }
  const std::optional<PartFinish>& FinishOfPart() const { return part_finish_; }
  // How it ended so far, where, and the final response's status.
  TransferReport Report() const;
  TransferLimitClock& LimitClock() { return clock_; }
  DownloadRate& Rate() { return rate_; }

  // The transfer itself ended the download: a limit, the connection...
  void Fail(TransferEnd end);
  // libcurl ended the transfer with `code`. Returns the state it ends in:
  // completed, failed, or queued again (to be fetched from zero). A part
  // this run created and left empty goes.
  DownloadState Finish(CURLcode code);

 private:
  bool Configure(const DownloadSettings& settings);
  std::string Header(const char* name) const;
  void TakeHead();
  bool WriteBody(const char* data, std::size_t n);
  DownloadState Complete();
  void Fail(DownloadFailure why);
  DownloadState FileFailed(int error);
  DownloadState Failed();

  static size_t OnBody(char* data, size_t size, size_t count, void* user);
  static size_t OnHeader(char* data, size_t size, size_t count, void* user);
  static int OnConnected(void* user, char*, char*, int, int);

  const DownloadId id_;
  const DownloadRequest request_;
  CurlEasy easy_;
  CurlSlist headers_;
  std::string range_;
  PartFile part_;

  PartAsk ask_;
  PartAnswer answer_;
  PartPlan plan_;
  bool head_taken_ = false;
  bool begun_ = false;          // the part holds this answer's body
  std::string overlap_;         // the part's bytes from ask_.from, to come again
  std::size_t overlap_seen_ = 0;
  std::int64_t end_at_ = -1;    // the part's length once the body is in; -1 unknown
  bool again_from_zero_ = false;
  DownloadRestart restart_ = DownloadRestart::kNone;
  DownloadFailure failure_ = DownloadFailure::kNone;
  TransferEnd end_ = TransferEnd::kNotEnded;
  int error_number_ = 0;
  int curl_code_ = 0;
  ResponseHead head_{/*follows=*/true};  // of the final response, as it comes in
  bool answered_ = false;                // a status line came
  std::optional<PartFinish> part_finish_;

  TransferLimitClock clock_;
  DownloadRate rate_;
};

}  // namespace pindrel
