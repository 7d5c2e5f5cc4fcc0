// The limits one download runs under, apart from the connect time-out that
// libcurl keeps itself: no byte for the idle period, and fewer than
// `low_speed_bytes` in a low-speed window (the first window opens with the
// first byte). A download has no body cap and no deadline: a large file on a
// slow line may take hours as long as it keeps moving.
//
// The clock is the caller's, so the rules are checked without waiting:
//   DownloadLimitWatch watch(limits, t0);
//   watch.received(512, t0 + 1s);
//   watch.check(t0 + 31s) == DownloadLimitWatch::Verdict::kTooSlow
#pragma once

#include <chrono>
#include <cstddef>

#include "net/transfer_limits.h"

namespace pindrel {

class DownloadLimitWatch {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Verdict { kRunning, kIdle, kTooSlow };

  DownloadLimitWatch(const TransferLimits& limits, Clock::time_point start)
      : limits_(limits), last_activity_(start) {}

  // The connection is up: from now on silence counts as idleness.
  void connected(Clock::time_point now) {
    connected_ = true;
    last_activity_ = now;
  }
  void received(std::size_t n, Clock::time_point now) {
    connected_ = true;
    last_activity_ = now;
    if (!window_open_) {
      window_open_ = true;
      window_end_ = now + limits_.low_speed_window;
    }
    window_bytes_ += n;
  }

  Verdict check(Clock::time_point now) {
    if (connected_ && now - last_activity_ > limits_.idle_timeout) return Verdict::kIdle;
    if (window_open_ && now >= window_end_) {
      if (window_bytes_ < limits_.low_speed_bytes) return Verdict::kTooSlow;
      window_end_ = now + limits_.low_speed_window;
      window_bytes_ = 0;
    }
    return Verdict::kRunning;
  }

 private:
  TransferLimits limits_;
  bool connected_ = false;
  Clock::time_point last_activity_;
  bool window_open_ = false;
  Clock::time_point window_end_;
  std::size_t window_bytes_ = 0;
};

}  // namespace pindrel
