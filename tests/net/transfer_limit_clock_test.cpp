// The limit clock on an invented time line: each limit ends a transfer when,
// and only when, its own clock runs out; and the vocabulary table names every
// way a transfer can end.
#include "net/transfer_limit_clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace pindrel {
namespace {

using namespace std::chrono_literals;
using TimePoint = TransferLimitClock::TimePoint;

// Every time point in these tests is an offset from this default-constructed origin, so a row's
// `at` and its history share one time line.
const TimePoint t0{};

// The rows and expectations below rely on these exact values. For example, the connect backstop of
// 1300 ms is connect_timeout plus idle_timeout, and a low-speed window is 500 ms needing 100
// bytes.
TransferLimits short_limits() {
  TransferLimits l;
  l.connect_timeout = 1000ms;
  l.idle_timeout = 300ms;
  l.low_speed_bytes = 100;
  l.low_speed_window = 500ms;
  l.deadline = 5000ms;
  l.max_body_bytes = 1000;
  return l;
}

// Each row plays a short history on a fresh clock and asks it at `at`.
TEST(TransferLimitClock, EachLimitEndsOnItsOwnClock) {
  // Each row gets a fresh clock built at t0, so one row's history never carries into the next.
  struct Row {
    const char* what;
    std::function<void(TransferLimitClock&)> history;
    std::chrono::milliseconds at;
    TransferEnd want;
  } rows[] = {
      {"nothing yet, well before any limit", [](TransferLimitClock&) {}, 100ms, TransferEnd::kNotEnded},
      {"not connected: the idle clock does not run", [](TransferLimitClock&) {}, 1200ms, TransferEnd::kNotEnded},
      {"not connected past connect and idle together", [](TransferLimitClock&) {}, 1300ms,
       TransferEnd::kConnectTimeout},
      {"connected, then silent for the idle period", [](TransferLimitClock& c) { c.Connected(t0 + 100ms); }, 400ms,
       TransferEnd::kIdleTimeout},
      {"connected, silent just short of the idle period", [](TransferLimitClock& c) { c.Connected(t0 + 100ms); },
       399ms, TransferEnd::kNotEnded},
      {"bytes received keep the idle clock back",
       [](TransferLimitClock& c) {
         // Receiving at 250 ms restarts the idle clock, so idle would only run out at 550 ms.
         // Asking at 450 ms is inside that.
         c.Connected(t0);
         c.Received(200, t0 + 250ms);
       },
       450ms, TransferEnd::kNotEnded},
      {"bytes sent keep the idle clock back too",
       [](TransferLimitClock& c) {
         c.Connected(t0);
         c.Sent(t0 + 250ms);
       },
       450ms, TransferEnd::kNotEnded},
      {"a redirection stops the idle clock until the next connection",
       [](TransferLimitClock& c) {
         // After the redirection at 100 ms the idle clock no longer runs. At 700 ms, well past 100
         // + 300, nothing has ended, and 700 ms is also short of the 1300 ms backstop.
         c.Connected(t0);
         c.Received(200, t0 + 100ms);
         c.Redirected(t0 + 100ms);
       },
       700ms, TransferEnd::kNotEnded},
      {"a window with too few bytes",
       [](TransferLimitClock& c) {
         // Five receipts of 10 bytes at 0 to 400 ms make 50 bytes in the first 500 ms window,
         // below the 100 required.
         c.Connected(t0);
         for (int i = 0; i < 5; ++i) c.Received(10, t0 + std::chrono::milliseconds(i * 100));
       },
       500ms, TransferEnd::kLowSpeed},
      {"a window with enough bytes",
       [](TransferLimitClock& c) {
         // Five receipts of 20 bytes make exactly 100, which meets the threshold, so reaching it
         // counts as enough.
         c.Connected(t0);
         for (int i = 0; i < 5; ++i) c.Received(20, t0 + std::chrono::milliseconds(i * 100));
       },
       500ms, TransferEnd::kNotEnded},
      {"no window before the first byte", [](TransferLimitClock& c) { c.Sent(t0 + 900ms); }, 1000ms,
       TransferEnd::kNotEnded},
      {"the deadline, however busy the transfer",
       [](TransferLimitClock& c) {
         // 51 receipts keep both the idle and low-speed clocks satisfied, so only the deadline of
         // 5000 ms can end the transfer at 5000 ms.
         c.Connected(t0);
         for (int i = 0; i <= 50; ++i) c.Received(1000, t0 + std::chrono::milliseconds(i * 100));
       },
       5000ms, TransferEnd::kDeadline},
  };
  // Check is called a second time only to print the name in the failure message. Asking again at
  // the same time gives the same answer.
  for (const Row& row : rows) {
    TransferLimitClock clock(short_limits(), t0);
    row.history(clock);
    EXPECT_EQ(clock.Check(t0 + row.at), row.want) << row.what << ": " << TransferEndName(clock.Check(t0 + row.at));
  }
}

// Windows run on: one good window does not excuse the next.
TEST(TransferLimitClock, LowSpeedWindowsRunOn) {
  // With 150 bytes at connection the first window passes easily. The test shows that surplus does
  // not carry into the next window.
  TransferLimitClock clock(short_limits(), t0);
  clock.Connected(t0);
  clock.Received(150, t0);
  for (int i = 1; i <= 9; ++i) clock.Received(10, t0 + std::chrono::milliseconds(i * 100));
  EXPECT_EQ(clock.Check(t0 + 500ms), TransferEnd::kNotEnded) << "first window: 190 bytes";
  // At 999 ms the second fixed window, which runs from 500 to 1000 ms, is still open. A window
  // sliding back 500 ms from 999 would already hold fewer than 100 bytes and would have ended
  // here.
  EXPECT_EQ(clock.Check(t0 + 999ms), TransferEnd::kNotEnded) << "second window still open";
  EXPECT_EQ(clock.Check(t0 + 1000ms), TransferEnd::kLowSpeed) << "second window: 40 bytes";
  EXPECT_EQ(clock.Check(t0 + 1001ms), TransferEnd::kLowSpeed) << "the answer stays";
}

TEST(TransferLimitClock, BodyCapCountsAcceptedBytesAndTheAnnouncedLength) {
  {
    TransferLimitClock clock(short_limits(), t0);
    // An announced length equal to the cap is accepted, and 600 + 400 reaches the cap without
    // passing it.
    EXPECT_TRUE(clock.AcceptBody(600, 1000));
    EXPECT_TRUE(clock.AcceptBody(400));
    EXPECT_EQ(clock.Check(t0), TransferEnd::kNotEnded) << "exactly the cap";
    // One byte past the cap is refused. From then on Check reports kBodyCap at any time, with no
    // clock involved.
    EXPECT_FALSE(clock.AcceptBody(1));
    EXPECT_EQ(clock.Check(t0), TransferEnd::kBodyCap);
    EXPECT_FALSE(clock.AcceptBody(0)) << "a refused body stays refused";
  }
  {
    TransferLimitClock clock(short_limits(), t0);
    // The announced length alone decides here: 1001 is past the 1000-byte cap, so even a single
    // byte is refused.
    EXPECT_FALSE(clock.AcceptBody(1, 1001)) << "an announced length past the cap, refused at its first bytes";
    EXPECT_EQ(clock.Check(t0), TransferEnd::kBodyCap);
  }
}

// Without the optional limits, a clock for a transfer among many: neither the
// deadline nor the cap ends it, the others still do.
TEST(TransferLimitClock, OptionalLimitsCanBeLeftOut) {
  // The deadline and body cap are switched off, while connect, idle and low-speed checks stay on.
  TransferLimitClock clock(short_limits(), t0, TransferLimitChecks{.deadline = false, .body_cap = false});
  clock.Connected(t0);
  for (int i = 0; i <= 100; ++i) clock.Received(1000, t0 + std::chrono::milliseconds(i * 100));
  EXPECT_TRUE(clock.AcceptBody(1'000'000, 1'000'000));
  // At 10000 ms, twice the 5000 ms deadline, the transfer still runs. The idle clock then runs out
  // at 10300 ms, 300 ms after the last receipt.
  EXPECT_EQ(clock.Check(t0 + 10'000ms), TransferEnd::kNotEnded);
  EXPECT_EQ(clock.Check(t0 + 10'300ms), TransferEnd::kIdleTimeout);
}

// next_due names the time at which the earliest running clock runs out.
TEST(TransferLimitClock, NextDueIsTheEarliestLimit) {
  TransferLimitClock clock(short_limits(), t0);
  // Before any connection only the backstop runs: 1000 + 300 = 1300 ms.
  EXPECT_EQ(clock.NextDue(), t0 + 1300ms) << "connect backstop";
  clock.Connected(t0 + 100ms);
  // Connecting at 100 ms brings idle forward to 100 + 300 = 400 ms, earlier than the backstop.
  EXPECT_EQ(clock.NextDue(), t0 + 400ms) << "idle";
  clock.Received(500, t0 + 200ms);
  EXPECT_EQ(clock.NextDue(), t0 + 500ms) << "idle, moved on by the bytes";
  TransferLimits late_deadline = short_limits();
  // A 250 ms deadline comes before idle, which would fall at 300 ms.
  late_deadline.deadline = 250ms;
  TransferLimitClock soon(late_deadline, t0);
  soon.Connected(t0);
  EXPECT_EQ(soon.NextDue(), t0 + 250ms) << "deadline";
  // Checking exactly at NextDue already reports the end, so the due time is inclusive.
  EXPECT_EQ(soon.Check(soon.NextDue()), TransferEnd::kDeadline);
}

// Every end has its own name and a cause line that names where it happened.
TEST(TransferEndTable, EveryEndHasANameAndACause) {
  std::set<std::string> names;
  // The loop walks the enum by integer value from kNotEnded to kOtherFailure, so it assumes these
  // values are contiguous.
  for (int i = static_cast<int>(TransferEnd::kNotEnded); i <= static_cast<int>(TransferEnd::kOtherFailure); ++i) {
    const auto end = static_cast<TransferEnd>(i);
    const std::string name = TransferEndName(end);
    EXPECT_NE(name, "?") << i;
    EXPECT_TRUE(names.insert(name).second) << "twice: " << name;
    // Even default limits must produce a cause line that contains the given host and port.
    EXPECT_NE(DescribeTransferEnd(end, TransferLimits{}, "h.test:81").find("h.test:81"), std::string::npos) << name;
  }
  const TransferLimits limits = short_limits();
  // Milliseconds are printed as seconds: 500 ms becomes "0.5 s" and 5000 ms becomes "5 s".
  EXPECT_EQ(DescribeTransferEnd(TransferEnd::kLowSpeed, limits, "h:1"),
            "too slow: fewer than 100 bytes in 0.5 s from h:1");
  EXPECT_EQ(DescribeTransferEnd(TransferEnd::kDeadline, limits, "h:1"), "deadline of 5 s passed waiting for h:1");
  EXPECT_EQ(DescribeTransferEnd(TransferEnd::kBodyCap, limits, "h:1"), "page larger than 1000 bytes from h:1");
}

}  // namespace
}  // namespace pindrel
