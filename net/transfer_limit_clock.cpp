// TransferLimitClock: see transfer_limit_clock.h.
#include "net/transfer_limit_clock.h"

#include <algorithm>

namespace pindrel {

// The deadline runs from `start` even when its check is off, and the activity clock starts there
// too, so the connect backstop counts from the moment the request goes out.
TransferLimitClock::TransferLimitClock(const TransferLimits& limits, TimePoint start, TransferLimitChecks checks)
    : limits_(limits), checks_(checks), deadline_(start + limits.deadline), last_activity_(start) {}

void TransferLimitClock::Connected(TimePoint t) {
  connected_ = true;
  // std::max keeps the activity time from moving back when times are fed out of order; the other
  // feed calls do the same.
  last_activity_ = std::max(last_activity_, t);
}

void TransferLimitClock::Redirected(TimePoint t) {
  // Back to the connect backstop; the low-speed window is left as it is, so it runs on across the
  // redirection.
  connected_ = false;
  last_activity_ = std::max(last_activity_, t);
}

void TransferLimitClock::Received(std::size_t n, TimePoint t) {
  last_activity_ = std::max(last_activity_, t);
  // Zero bytes count as activity but neither open the low-speed window nor add to it.
  if (n == 0) return;
  if (!window_open_) {
    window_open_ = true;
    window_end_ = t + limits_.low_speed_window;
  }
  window_bytes_ += n;
}

void TransferLimitClock::Sent(TimePoint t) { last_activity_ = std::max(last_activity_, t); }

bool TransferLimitClock::AcceptBody(std::size_t n, std::optional<std::uint64_t> announced) {
  if (!checks_.body_cap) return true;
  if (ended_ == TransferEnd::kBodyCap) return false;
  const std::uint64_t cap = limits_.max_body_bytes;
  if (!length_checked_) {
    length_checked_ = true;
    if (announced && *announced > cap) ended_ = TransferEnd::kBodyCap;
  }
  // The room left is the cap minus the bytes so far, clamped at zero, so no sum can overflow: with
  // a cap of 1000 and 900 accepted, 100 more are taken and 101 are refused.
  if (ended_ == TransferEnd::kNotEnded && n > cap - std::min(body_bytes_, cap)) ended_ = TransferEnd::kBodyCap;
  if (ended_ == TransferEnd::kBodyCap) return false;
  body_bytes_ += n;
  return true;
}

TransferEnd TransferLimitClock::Check(TimePoint now) {
  if (ended_ != TransferEnd::kNotEnded) return ended_;
  if (checks_.deadline && now >= deadline_) return ended_ = TransferEnd::kDeadline;
  const auto silent = now - last_activity_;
  // While connected this test comes before the connect backstop below, which waits the connect and
  // idle periods together.
  if (connected_ && silent >= limits_.idle_timeout) return ended_ = TransferEnd::kIdleTimeout;
  if (silent >= limits_.connect_timeout + limits_.idle_timeout) return ended_ = TransferEnd::kConnectTimeout;
  // A window that closed with enough bytes starts the next one now, so a
  // check that comes late does not judge a window that has had no chance.
  if (window_open_ && now >= window_end_) {
    if (window_bytes_ < limits_.low_speed_bytes) return ended_ = TransferEnd::kLowSpeed;
    window_end_ = now + limits_.low_speed_window;
    window_bytes_ = 0;
  }
  return TransferEnd::kNotEnded;
}

TransferLimitClock::TimePoint TransferLimitClock::NextDue() const {
  if (ended_ != TransferEnd::kNotEnded) return last_activity_;
  TimePoint due = last_activity_ + (connected_ ? limits_.idle_timeout : limits_.connect_timeout + limits_.idle_timeout);
  if (checks_.deadline) due = std::min(due, deadline_);
  if (window_open_) due = std::min(due, window_end_);
  return due;
}

}  // namespace pindrel
