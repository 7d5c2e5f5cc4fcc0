// The speed and the time left of a download, from samples of how many bytes
// it holds: the speed is the growth over the last few seconds, so a pause of
// the server shows at once and an old burst does not linger.
//
//   DownloadRate rate;
//   rate.sample(t0, 0);
//   rate.sample(t0 + 1s, 1 << 20);
//   rate.bytes_per_second() == 1048576
//   rate.seconds_left(1 << 20, 3 << 20) == 2
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <deque>
#include <utility>

namespace pindrel {

class DownloadRate {
 public:
  using Clock = std::chrono::steady_clock;
  // How far back the speed looks.
  static constexpr std::chrono::milliseconds kSpan{3000};

  // `bytes` held at `now`. A count that drops (the part restarted from zero)
  // starts the measure afresh.
  void Sample(Clock::time_point now, std::uint64_t bytes) {
    if (!samples_.empty() && bytes < samples_.back().second) samples_.clear();
    samples_.emplace_back(now, bytes);
    while (samples_.size() > 2 && now - samples_[1].first >= kSpan) samples_.pop_front();
  }
  void Reset() { samples_.clear(); }

  // 0 until two samples lie apart.
  double BytesPerSecond() const {
    if (samples_.size() < 2) return 0;
    const auto span = std::chrono::duration<double>(samples_.back().first - samples_.front().first).count();
    if (span <= 0) return 0;
    return static_cast<double>(samples_.back().second - samples_.front().second) / span;
  }

  // Whole seconds, rounded up; -1 when the total is unknown or nothing moves.
  std::int64_t SecondsLeft(std::uint64_t bytes, std::int64_t total) const {
    const double rate = BytesPerSecond();
    if (total < 0 || rate <= 0) return -1;
    if (bytes >= static_cast<std::uint64_t>(total)) return 0;
    const double left = static_cast<double>(static_cast<std::uint64_t>(total) - bytes) / rate;
    return static_cast<std::int64_t>(std::ceil(left));
  }

 private:
  std::deque<std::pair<Clock::time_point, std::uint64_t>> samples_;
};

}  // namespace pindrel
