// A file server on 127.0.0.1 for the download tests, built on
// RawSocketServer (one request per connection, closed after the answer). It
// serves one file at every path and honours "Range: bytes=N-" the way a
// careful server does, and can play the servers a download must survive: one
// that ignores ranges, one that cuts the body off, one that trickles, one
// that stops part-way until the test lets it go on.
//
//   DownloadServer server;
//   server.set_file(ServedFile{Bytes(20 << 20), "\"v1\""});
//   server.start();
//   engine.add({server.url("/big.bin"), dir + "/big.bin"});
//   server.requests().at(1).range == "bytes=7340032-"
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/loopback_server/raw_socket_server.h"

namespace pindrel::testing {

// `n` bytes that differ from one offset to the next (a splice at the wrong
// place shows); another `variant` gives other bytes.
std::string Bytes(std::size_t n, unsigned variant = 1);

struct ServedFile {
  std::string body;
  std::string etag;              // empty: no ETag line
  std::string last_modified;     // empty: no Last-Modified line
  std::string content_type = "application/octet-stream";
  bool ranges = true;            // false: every answer is the whole file (200)
  int status = 0;                // not 0: every answer has this status and the body
  bool chunked = false;          // Transfer-Encoding: chunked instead of a length
  // Body bytes sent in this response at most; then the connection closes.
  // Applies to the next `cut_times` responses only.
  std::size_t cut_after = 0;
  int cut_times = 0;
  // Body bytes sent, then the response waits until release() (or the peer
  // gives up). Applies to every response while set.
  std::size_t hold_after = 0;
  // One byte every `trickle` (0: as fast as the socket takes them).
  std::chrono::milliseconds trickle{0};
  // Every answer is a 206 with the range it sends in Content-Range, asked
  // for or not.
  bool always_partial = false;
  // Bytes sent after the body of a 206, counted in its Content-Length but
  // not in its Content-Range.
  std::string past_range;
};

// ServedFile with its body and validators, the rest as by default.
ServedFile Served(std::string body, std::string etag = "", std::string last_modified = "");

struct SeenRequest {
  std::string request_line;
  std::string range;     // the Range value, empty when none
  std::string if_range;  // the If-Range value, empty when none
};

class DownloadServer {
 public:
  DownloadServer();
  ~DownloadServer();

  bool start() { return server_.start(); }
  void stop() { server_.stop(); }
  std::string url(const std::string& path) const { return server_.base_url() + path; }

  // Replaces what is served from the next request on.
  void set_file(ServedFile file);
  // Lets every held response go on, now and for the rest of this file.
  void release();
  std::vector<SeenRequest> requests() const;
  // Responses waiting in a hold right now.
  int holding() const;

 private:
  void serve(RawConnection& c);

  mutable std::mutex mutex_;
  std::condition_variable released_cv_;
  std::shared_ptr<const ServedFile> file_;
  int cuts_done_ = 0;
  bool released_ = false;
  int holding_ = 0;
  std::vector<SeenRequest> seen_;
  RawSocketServer server_;
};

}  // namespace pindrel::testing
