// Streamed GETs on one libcurl multi handle that never blocks its caller: the
// caller's event loop watches the sockets and the timer the pool asks for
// (StreamedGetDriver) and calls back in when they fire. Each GET hands its
// head and then its body to its owner as they arrive; an owner that cannot
// take more bytes pauses the transfer (libcurl keeps what it has read) until
// it calls resume(). So a reader that lags keeps the bytes in flight bounded.
//
//   StreamedGetPool pool(limits, {.per_key = 6, .total = 16}, driver);
//   StreamedGetRequest r;
//   r.url = "http://127.0.0.1:8080/a.mp3";
//   r.key = "http://127.0.0.1:8080";           // at most 6 of one key run at once
//   r.reachable = AddressClass::kLocal;        // may connect to anything
//   const StreamedGetPool::Id id = pool.add(std::move(r), &owner);
//   ... owner.on_head(200, block, peer), owner.on_body(bytes, n) (false: pause),
//   ... owner.on_end(TransferEnd::kCompleted)
//   pool.resume(id);                          // after a pause
//   pool.cancel(id);                          // no more callbacks for it
//
// Every GET:
//   - is an absolute http:// or https:// address, sent as is; no redirection
//     is followed (a 3xx is the answer: the owner judges where it leads);
//   - sends no cookies and keeps none, goes through no proxy;
//   - connects only to addresses that AddressClassMayReach(r.reachable, ...)
//     allows, judged on the address each connection opens (libcurl's
//     open-socket callback, and again before a request goes out on a kept
//     connection), so no name, spelling or later DNS answer gets past it; a
//     refused address ends it with kClosedAddress;
//   - runs under the connect, idle and low-speed limits of transfer_limits.h
//     (one TransferLimitClock each, without deadline or body cap: a stream
//     lasts as long as its owner reads it); while paused its clocks stand;
//   - waits in order: at most `per_key` GETs of one key and `total` in all
//     run at once, and libcurl keeps at most `total` connections open.
// Destroying the pool ends every GET at once; the waiting ones never start.
// All calls and callbacks are on the caller's thread; callbacks may call
// cancel() and resume() (which take effect once the callback has returned)
// and add().
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "net/address_class.h"
#include "net/transfer_end.h"
#include "net/transfer_limits.h"

namespace pindrel {

// What the pool needs of the caller's event loop.
class StreamedGetDriver {
 public:
  virtual ~StreamedGetDriver() = default;
  // Watch `socket` for reading and/or writing (both false: stop watching it)
  // and call StreamedGetPool::on_socket when it is ready.
  virtual void WatchSocket(int socket, bool read, bool write) = 0;
  // Call StreamedGetPool::on_timer in `ms` milliseconds (0: as soon as the
  // loop runs again), replacing any earlier request; -1: no timer needed.
  virtual void SetTimer(long ms) = 0;
};

// The owner of one GET.
class StreamedGetOwner {
 public:
  virtual ~StreamedGetOwner() = default;
  // The head of the answer came: its status, its raw header block and the
  // class of the address that answered.
  virtual void OnHead(int status, const std::string& head, AddressClass peer) = 0;
  // `n` body bytes; false when the owner takes none of them now: the
  // transfer pauses and hands the same bytes again after resume().
  virtual bool OnBody(const char* data, std::size_t n) = 0;
  // The GET ended (kCompleted: the body came whole). Last callback.
  virtual void OnEnd(TransferEnd end) = 0;
};

struct StreamedGetRequest {
  std::string url;
  // The queue it waits in (an origin, "http://host:port").
  std::string key;
  // The class of the address the content asking for it came from: the
  // connection may open only what that class may reach.
  AddressClass reachable = AddressClass::kPublic;
};

struct StreamedGetQueueLimits {
  std::size_t per_key = 6;
  std::size_t total = 16;
};

class StreamedGetPool {
 public:
  using Id = std::uint64_t;

  StreamedGetPool(const TransferLimits& limits, StreamedGetQueueLimits queue, StreamedGetDriver& driver);
  ~StreamedGetPool();
  StreamedGetPool(const StreamedGetPool&) = delete;
  StreamedGetPool& operator=(const StreamedGetPool&) = delete;

  // Queues the GET; `owner` must stay until its on_end or its cancel(). An
  // address that is not absolute http(s) ends with kBadAddress, from the
  // next on_timer.
  Id Add(StreamedGetRequest request, StreamedGetOwner* owner);
  // Resumes a GET its owner paused.
  void Resume(Id id);
  // Ends the GET without another callback.
  void Cancel(Id id);

  // From the driver.
  void OnSocket(int socket, bool readable, bool writable);
  void OnTimer();

  // GETs under way (connecting, or exchanging), and waiting for their turn.
  std::size_t Running() const;
  std::size_t Waiting() const;

 private:
  struct Impl;  // libcurl stays inside net/
  std::unique_ptr<Impl> impl_;
};

}  // namespace pindrel
