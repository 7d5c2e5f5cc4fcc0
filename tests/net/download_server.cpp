// DownloadServer: see download_server.h.
#include "tests/net/download_server.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "tools/loopback_server/range_answer.h"

namespace pindrel::testing {

namespace {

// The trimmed value of the first header line `name` (given in lower case).
std::string header_value(const std::string& request, std::string_view name) {
  // Header lines start after the request line's first CRLF, and the walk stops at the blank line
  // that ends the head. For example, "GET / HTTP/1.1\r\nRange: bytes=5-\r\n\r\n" looked up with
  // "range" gives "bytes=5-".
  std::size_t pos = request.find("\r\n");
  while (pos != std::string::npos && pos + 2 < request.size()) {
    const std::size_t start = pos + 2;
    const std::size_t eol = request.find("\r\n", start);
    if (eol == std::string::npos || eol == start) break;
    const std::string_view line(request.data() + start, eol - start);
    const std::size_t colon = line.find(':');
    // The colon has to sit right at the name's length, so "Ranges:" or "Range :" never match. Only
    // the line's bytes are lowered, which is why `name` must already be in lower case.
    if (colon == name.size()) {
      bool same = true;
      for (std::size_t i = 0; i < name.size(); ++i)
        same = same && std::tolower(static_cast<unsigned char>(line[i])) == name[i];
      if (same) {
        std::string_view v = line.substr(colon + 1);
        while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
        while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
        return std::string(v);
      }
    }
    pos = eol;
  }
  return {};
}

}  // namespace

std::string Bytes(std::size_t n, unsigned variant) {
  std::string out(n, '\0');
  // Xorshift state seeded from `variant`. Adding one keeps variant 0 from a zero seed, on which
  // the shifts would only ever give zero bytes.
  std::uint64_t x = 0x9E3779B97F4A7C15ull * (variant + 1);
  for (std::size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // Each byte is the low byte of the state after three shift steps.
    out[i] = static_cast<char>(x);
  }
  return out;
}

ServedFile Served(std::string body, std::string etag, std::string last_modified) {
  ServedFile f;
  f.body = std::move(body);
  f.etag = std::move(etag);
  f.last_modified = std::move(last_modified);
  return f;
}

// Starts with a default, empty file so `serve` has something to read before any `set_file`.
DownloadServer::DownloadServer()
    : file_(std::make_shared<ServedFile>()), server_([this](RawConnection& c) { serve(c); }) {}

DownloadServer::~DownloadServer() {
  // Frees held responses first, so the server's stop does not wait on connections parked in a
  // hold.
  release();
  server_.stop();
}

void DownloadServer::set_file(ServedFile file) {
  std::lock_guard<std::mutex> lock(mutex_);
  file_ = std::make_shared<const ServedFile>(std::move(file));
  // A new file starts its cut count and its hold afresh; an earlier `release` does not carry over.
  cuts_done_ = 0;
  released_ = false;
}

void DownloadServer::release() {
  std::lock_guard<std::mutex> lock(mutex_);
  released_ = true;
  released_cv_.notify_all();
}

std::vector<SeenRequest> DownloadServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return seen_;
}

int DownloadServer::holding() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return holding_;
}

void DownloadServer::serve(RawConnection& c) {
  const std::string& request = c.request();
  SeenRequest seen{request.substr(0, request.find("\r\n")), header_value(request, "range"),
                   header_value(request, "if-range")};
  std::shared_ptr<const ServedFile> file;
  bool cut = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.push_back(seen);
    // Takes its own reference under the lock, so a `set_file` during this response does not change
    // the body being sent.
    file = file_;
    // Only the first `cut_times` responses after `set_file` are cut; later ones get the whole
    // body.
    if (file->cut_times > cuts_done_) {
      cut = true;
      ++cuts_done_;
    }
  }
  const std::string& body = file->body;
  std::size_t from = 0;
  std::string status = "200 OK";
  std::string extra;
  if (file->status != 0) {
    status = std::to_string(file->status) + " Scripted";
  } else {
    const RangeAnswer part = answer_range(seen.range, seen.if_range,
                                          FileVersion{body.size(), file->etag, file->last_modified, file->ranges});
    if (part.status == 416) {
      c.send("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: " + part.content_range +
             "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    if (part.status == 206) {
      from = part.from;
      status = "206 Partial Content";
    }
  }
  // A server that answers 206 whatever was asked names the range it sends.
  if (file->always_partial || status.rfind("206", 0) == 0) {
    status = "206 Partial Content";
    extra = "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) + "/" +
            std::to_string(body.size()) + "\r\n";
  }
  const std::string partial_extra = status.rfind("206", 0) == 0 ? file->past_range : std::string();
  std::string head = "HTTP/1.1 " + status + "\r\nContent-Type: " + file->content_type + "\r\n" + extra;
  if (!file->etag.empty()) head += "ETag: " + file->etag + "\r\n";
  if (!file->last_modified.empty()) head += "Last-Modified: " + file->last_modified + "\r\n";
  if (file->ranges) head += "Accept-Ranges: bytes\r\n";
  head += file->chunked ? std::string("Transfer-Encoding: chunked\r\n")
                        : "Content-Length: " + std::to_string(body.size() - from + partial_extra.size()) + "\r\n";
  head += "Connection: close\r\n\r\n";
  if (!c.send(head)) return;

  const auto send_body = [&](std::string_view bytes) {
    if (!file->chunked) return c.send(bytes);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    return c.send(size) && c.send(bytes) && c.send("\r\n");
  };
  std::size_t at = from;
  std::size_t sent = 0;
  const std::size_t limit = cut ? file->cut_after : body.size();
  // With `hold_after` 0 there is no hold at all.
  bool held = file->hold_after == 0;
  while (at < body.size() && sent < limit) {
    if (!held && sent >= file->hold_after) {
      held = true;
      std::unique_lock<std::mutex> lock(mutex_);
      ++holding_;
      while (!released_ && c.alive()) released_cv_.wait_for(lock, std::chrono::milliseconds(20));
      --holding_;
      if (!released_) return;
    }
    std::size_t n = std::min<std::size_t>(64 * 1024, std::min(body.size() - at, limit - sent));
    // Before the hold, chunks stop exactly at `hold_after`. For 100000, that gives 65536 bytes,
    // then 34464 bytes, then the wait.
    if (!held) n = std::min(n, file->hold_after - sent);
    if (file->trickle.count() > 0) {
      n = 1;
      std::this_thread::sleep_for(file->trickle);
      if (!c.alive()) return;
    }
    if (!send_body(std::string_view(body).substr(at, n))) return;
    at += n;
    sent += n;
  }
  // The bytes past the range and the closing zero chunk go out only when the whole body did, so a
  // cut response ends without them.
  if (at == body.size() && !partial_extra.empty()) send_body(partial_extra);
  if (at == body.size() && file->chunked) c.send("0\r\n\r\n");
}

}  // namespace pindrel::testing
