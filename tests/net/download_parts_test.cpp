// The pure pieces of a download: the meta file beside a part, Content-Range,
// If-Range, and the speed with the time left. (The limits are the
// library's TransferLimitClock, tested with it.)
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "net/download_part.h"
#include "net/download_rate.h"

namespace pindrel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(PartMetaTest, RoundTripsAndRefusesWhatIsNotOne) {
  const PartMeta meta{"http://h/a.mp4", "\"5f2-1a\"", "Tue, 15 Nov 1994 08:12:31 GMT", 20971520};
  const auto back = ParsePartMeta(FormatPartMeta(meta));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->url, meta.url);
  EXPECT_EQ(back->etag, meta.etag);
  EXPECT_EQ(back->last_modified, meta.last_modified);
  EXPECT_EQ(back->total, meta.total);

  const struct {
    const char* text;
    bool valid;
  } rows[] = {
      {"pindrel-part 1\nurl http://h/\n", true},
      {"pindrel-part 1\nurl http://h/\nfuture-key x\n", true},  // a later version's key is skipped
      {"", false},
      {"pindrel-part 2\nurl http://h/\n", false},               // another format
      {"pindrel-part 1\n", false},                             // no address
      {"pindrel-part 1\nurl http://h/", false},                // cut short
      {"pindrel-part 1\nurl http://h/\ntotal -5\n", false},
      {"pindrel-part 1\nurl http://h/\ntotal 99999999999999999999\n", false},
  };
  for (const auto& row : rows) EXPECT_EQ(ParsePartMeta(row.text).has_value(), row.valid) << row.text;
}

TEST(PartMetaTest, AValueWithALineBreakIsLeftOut) {
  const PartMeta meta{"http://h/a", "\"x\"\nurl http://evil/", "", -1};
  const auto back = ParsePartMeta(FormatPartMeta(meta));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->url, "http://h/a");
  EXPECT_EQ(back->etag, "");
}

TEST(IfRangeTest, AStrongTagElseTheDate) {
  const struct {
    const char* etag;
    const char* date;
    const char* sent;
  } rows[] = {
      {"\"v1\"", "Tue, 15 Nov 1994 08:12:31 GMT", "\"v1\""},
      {"W/\"v1\"", "Tue, 15 Nov 1994 08:12:31 GMT", "Tue, 15 Nov 1994 08:12:31 GMT"},  // weak: never sent
      {"W/\"v1\"", "", ""},
      {"", "", ""},
      {"\"", "", ""},  // one quote is no tag
  };
  for (const auto& row : rows)
    EXPECT_EQ(IfRangeValue(PartMeta{"u", row.etag, row.date, -1}), row.sent) << row.etag << " " << row.date;
}

TEST(ContentRangeTest, Table) {
  const struct {
    const char* value;
    std::optional<ContentRange> want;
  } rows[] = {
      {"bytes 100-199/200", ContentRange{100, 199, 200}},
      {"bytes 0-9/*", ContentRange{0, 9, -1}},
      {"bytes */200", ContentRange{-1, -1, 200}},
      {"  bytes 0-0/1 ", ContentRange{0, 0, 1}},
      {"bytes 100-199/199", std::nullopt},  // ends past the total
      {"bytes 9-0/10", std::nullopt},
      {"bytes */*", std::nullopt},
      {"items 0-1/2", std::nullopt},
      {"bytes -1-5/10", std::nullopt},
      {"bytes 0-5", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : rows) {
    const auto got = ParseContentRange(row.value);
    ASSERT_EQ(got.has_value(), row.want.has_value()) << row.value;
    if (got) {
      EXPECT_EQ(got->first, row.want->first) << row.value;
      EXPECT_EQ(got->last, row.want->last) << row.value;
      EXPECT_EQ(got->total, row.want->total) << row.value;
    }
  }
}

TEST(DownloadRateTest, SpeedAndTimeLeft) {
  const Clock::time_point t0{};
  DownloadRate r;
  EXPECT_EQ(r.bytes_per_second(), 0);
  EXPECT_EQ(r.seconds_left(0, 100), -1) << "nothing measured yet";
  r.sample(t0, 0);
  r.sample(t0 + 1s, 1 << 20);
  EXPECT_DOUBLE_EQ(r.bytes_per_second(), 1 << 20);
  EXPECT_EQ(r.seconds_left(1 << 20, 3 << 20), 2);
  EXPECT_EQ(r.seconds_left(1 << 20, (3 << 20) + 1), 3) << "rounded up";
  EXPECT_EQ(r.seconds_left(1 << 20, -1), -1) << "total unknown";
  EXPECT_EQ(r.seconds_left(5 << 20, 3 << 20), 0);
  // Only the last few seconds count: an early burst fades.
  r.sample(t0 + 2s, 10 << 20);
  for (int s = 3; s <= 8; ++s) r.sample(t0 + std::chrono::seconds(s), (10 << 20) + (s - 2) * 1000);
  EXPECT_NEAR(r.bytes_per_second(), 1000, 1);
  // A part that restarted from zero starts the measure again.
  r.sample(t0 + 9s, 0);
  EXPECT_EQ(r.bytes_per_second(), 0);
}

}  // namespace
}  // namespace pindrel
