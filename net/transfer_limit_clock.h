// The limits of transfer_limits.h as one clock per limit, fed with what a
// transfer does and when, and asked which limit, if any, has ended it. It
// reads no clock of its own (every call names its time), so it can run beside
// any loop that drives transfers: CurlTransfer's blocking one, or a loop with
// many transfers in one multi handle (which leaves out the deadline and the
// body cap).
//
//   TransferLimitClock clock(limits, now);     // the request goes out
//   clock.connected(t1);                       // the idle clock runs from here
//   clock.received(512, t2);                   // head or body bytes
//   if (!clock.accept_body(512, announced)) ...  // past the body cap
//   clock.check(t3) == TransferEnd::kIdleTimeout  // or kNotEnded while none ran out
//   clock.next_due()                           // when check() may next say more
//
// The clocks:
//   connect   libcurl's own (CURLOPT_CONNECTTIMEOUT_MS); here only a backstop:
//             silent while not connected for the connect and idle periods
//             together ends with kConnectTimeout
//   idle      connected, and nothing received or sent for the idle period
//   low speed fewer than low_speed_bytes received in a window; the first
//             window opens with the first byte and they run on across
//             redirections
//   deadline  the whole exchange, from the start (optional)
//   body cap  the body bytes accepted (optional)
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "net/transfer_end.h"
#include "net/transfer_limits.h"

namespace pindrel {

// Which of the optional limits a clock keeps.
struct TransferLimitChecks {
  bool deadline = true;
  bool body_cap = true;
};

class TransferLimitClock {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;

  TransferLimitClock(const TransferLimits& limits, TimePoint start, TransferLimitChecks checks = {});

  const TransferLimits& Limits() const { return limits_; }

  // A connection (and its TLS session) is up and a request goes out on it.
  void Connected(TimePoint t);
  // A followed redirection's head is in: a new connection is set up next, timed
  // by the connect time-out rather than the idle clock.
  void Redirected(TimePoint t);
  // `n` bytes of a head or a body came in (n may be 0: activity only).
  void Received(std::size_t n, TimePoint t);
  // Bytes went out (the request, its body).
  void Sent(TimePoint t);

  // Counts `n` body bytes against the cap; false once they pass it. With the
  // first bytes, `announced` (the Content-Length, if any) past the cap is
  // refused at once. Always true without the body-cap check.
  bool AcceptBody(std::size_t n, std::optional<std::uint64_t> announced = std::nullopt);

  // The limit that has ended the transfer by `now`: kIdleTimeout,
  // kConnectTimeout, kLowSpeed, kDeadline or kBodyCap; kNotEnded while none
  // has. Once a limit has ended it, the answer stays.
  TransferEnd Check(TimePoint now);

  // The earliest time at which check() can give another answer than now, for
  // the wait of a loop.
  TimePoint NextDue() const;

 private:
  TransferLimits limits_;
  TransferLimitChecks checks_;
  TransferEnd ended_ = TransferEnd::kNotEnded;
  TimePoint deadline_;
  TimePoint last_activity_;
  bool connected_ = false;
  // The low-speed window; closed until the first byte arrives.
  bool window_open_ = false;
  TimePoint window_end_;
  std::size_t window_bytes_ = 0;
  std::uint64_t body_bytes_ = 0;
  bool length_checked_ = false;
};

}  // namespace pindrel
