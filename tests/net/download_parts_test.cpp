// The pure pieces of a download: the meta file beside a part, Content-Range,
// If-Range, where a resume begins, what an answer means for the part
// (PlanPart), and the speed with the time left. (The limits are the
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
  // The total of 20971520 is 20 MiB. Every field must survive FormatPartMeta followed by
  // ParsePartMeta unchanged.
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
  // A valid text needs the version-1 header and a url line, each ending in a line break; unknown
  // keys are skipped. A negative total, or one beyond the range of int64, makes the whole text
  // invalid.
  for (const auto& row : rows) EXPECT_EQ(ParsePartMeta(row.text).has_value(), row.valid) << row.text;
}

TEST(PartMetaTest, AValueWithALineBreakIsLeftOut) {
  // Without this rule, the line break inside the etag would let a second url line into the file.
  // Leaving the value out keeps the first url and returns an empty etag.
  const PartMeta meta{"http://h/a", "\"x\"\nurl http://evil/", "", -1};
  const auto back = ParsePartMeta(FormatPartMeta(meta));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->url, "http://h/a");
  EXPECT_EQ(back->etag, "");
}

// A strong etag is sent when there is one, otherwise the Last-Modified date, otherwise nothing. A
// W/ weak tag is passed over, and a lone quote does not count as a tag.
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

// The result is first, last and total, with -1 standing for each "*". Whitespace around the value
// is accepted. A last byte at or past the total, first greater than last, both sides unknown,
// another unit, a negative start or a missing total are all rejected.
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

// With a strong etag or a date, the resume starts exactly at the part's end. With no validator, or
// only a weak one, it steps back kResumeOverlap bytes, never going below zero.
TEST(ResumeFromTest, AtThePartsEndWithAValidatorElseAnOverlapBefore) {
  const PartMeta tagged{"u", "\"v1\"", "", -1};
  const PartMeta dated{"u", "", "Tue, 15 Nov 1994 08:12:31 GMT", -1};
  const PartMeta bare{"u", "", "", 1000000};
  const PartMeta weak{"u", "W/\"v1\"", "", -1};
  EXPECT_EQ(ResumeFrom(100000, tagged), 100000u);
  EXPECT_EQ(ResumeFrom(100000, dated), 100000u);
  EXPECT_EQ(ResumeFrom(100000, bare), 100000u - kResumeOverlap);
  EXPECT_EQ(ResumeFrom(100000, weak), 100000u - kResumeOverlap);
  EXPECT_EQ(ResumeFrom(1000, bare), 0u) << "a part shorter than the overlap is read again whole";
}

// One answer to one request, and what it makes of the part.
TEST(PlanPartTest, Table) {
  const PartMeta v1{"u", "\"v1\"", "", 1000};
  const PartMeta dated{"u", "", "D1", -1};
  const PartAsk fresh{};                       // nothing to resume: no Range
  const PartAsk resume{400, 400, v1, false};   // "Range: bytes=400-", If-Range "v1"
  // The second field is the offset asked for, here 336 below the 400 bytes held. The 206 row for
  // this ask must therefore begin at 336.
  const PartAsk overlap{400, 336, PartMeta{"u", "", "", -1}, false};  // no validator
  const PartAsk media{0, 0, {}, true};
  // The defaults mean no Content-Range, an unknown length of -1, and no etag, date or content
  // type.
  const auto answer = [](int status, std::string range = "", std::int64_t length = -1, std::string etag = "",
                         std::string date = "", std::string type = "") {
    return PartAnswer{status, std::move(range), length, std::move(etag), std::move(date), std::move(type)};
  };
  using S = PartStep;
  using R = DownloadRestart;
  using F = PartRefusal;
  // total is the whole file's size, and body is the number of bytes still to come. For example,
  // resuming at 400 of 1000 leaves 600, and the overlap at 336 leaves 664. A 206 whose total is
  // "*" keeps the 1000 from the meta.
  const struct {
    const char* name;
    PartAsk ask;
    PartAnswer answer;
    PartStep step;
    DownloadRestart restart;
    PartRefusal refusal;
    std::int64_t total;
    std::int64_t body;
  } rows[] = {
      {"200 to a fresh request", fresh, answer(200, "", 1000), S::kFromZero, R::kNone, F::kNone, 1000, 1000},
      {"200 of unknown length", fresh, answer(200), S::kFromZero, R::kNone, F::kNone, -1, -1},
      {"206 continues the part", resume, answer(206, "bytes 400-999/1000", 600, "\"v1\""), S::kAppend, R::kNone,
       F::kNone, 1000, 600},
      {"206 from the overlap's start", overlap, answer(206, "bytes 336-999/1000"), S::kAppend, R::kNone, F::kNone,
       1000, 664},
      {"206 of unknown total keeps the meta's", resume, answer(206, "bytes 400-999/*"), S::kAppend, R::kNone,
       F::kNone, 1000, 600},
      {"206 to a request without Range", fresh, answer(206, "bytes 0-999/1000"), S::kFail, R::kNone, F::kBadRange,
       -1, -1},
      {"206 at another offset", resume, answer(206, "bytes 0-999/1000"), S::kFail, R::kNone, F::kBadRange, -1, -1},
      {"206 that stops before the end", resume, answer(206, "bytes 400-499/1000"), S::kFail, R::kNone,
       F::kBadRange, -1, -1},
      {"206 without Content-Range", resume, answer(206), S::kFail, R::kNone, F::kBadRange, -1, -1},
      {"206 of another length", resume, answer(206, "bytes 400-1999/2000"), S::kRestart, R::kFileChanged, F::kNone,
       -1, -1},
      {"200 with the same tag: no ranges", resume, answer(200, "", 1000, "\"v1\""), S::kFromZero,
       R::kRangeIgnored, F::kNone, 1000, 1000},
      {"200 with another tag", resume, answer(200, "", 1000, "\"v2\""), S::kFromZero, R::kFileChanged, F::kNone,
       1000, 1000},
      {"200 with another date", PartAsk{400, 400, dated, false}, answer(200, "", 1000, "", "D2"), S::kFromZero,
       R::kFileChanged, F::kNone, 1000, 1000},
      {"416 naming the part's length", PartAsk{1000, 1000, v1, false}, answer(416, "bytes */1000"),
       S::kAlreadyWhole, R::kNone, F::kNone, 1000, -1},
      {"416 naming another length", resume, answer(416, "bytes */300"), S::kRestart, R::kRangeRefused, F::kNone,
       -1, -1},
      {"416 to a fresh request", fresh, answer(416, "bytes */300"), S::kFail, R::kNone, F::kHttpStatus, -1, -1},
      {"404", resume, answer(404), S::kFail, R::kNone, F::kHttpStatus, -1, -1},
      {"a page for a media link", media, answer(200, "", 10, "", "", "Text/HTML; charset=utf-8"), S::kFail,
       R::kNone, F::kPageInsteadOfFile, -1, -1},
      {"a page where pages may come", fresh, answer(200, "", 10, "", "", "text/html"), S::kFromZero, R::kNone,
       F::kNone, 10, 10},
  };
  // A 416 whose Content-Range names exactly the bytes held means the part is already whole. The
  // text/html refusal applies only to a media ask, and its check ignores case and parameters.
  for (const auto& row : rows) {
    const PartPlan plan = PlanPart(row.ask, row.answer);
    EXPECT_EQ(plan.step, row.step) << row.name;
    EXPECT_EQ(plan.restart, row.restart) << row.name;
    EXPECT_EQ(plan.refusal, row.refusal) << row.name;
    // For kFail and kRestart, the plan's total and body carry no meaning, so they are not
    // compared.
    if (row.step == S::kFromZero || row.step == S::kAppend || row.step == S::kAlreadyWhole) {
      EXPECT_EQ(plan.total, row.total) << row.name;
      EXPECT_EQ(plan.body, row.body) << row.name;
    }
  }
}

// 1 MiB over one second gives 1,048,576 bytes per second. SecondsLeft rounds up, so 2 MiB plus one
// byte still to go gives 3 seconds. A download past its total gives 0, and an unknown total gives
// -1.
TEST(DownloadRateTest, SpeedAndTimeLeft) {
  const Clock::time_point t0{};
  DownloadRate r;
  EXPECT_EQ(r.BytesPerSecond(), 0);
  EXPECT_EQ(r.SecondsLeft(0, 100), -1) << "nothing measured yet";
  r.Sample(t0, 0);
  r.Sample(t0 + 1s, 1 << 20);
  EXPECT_DOUBLE_EQ(r.BytesPerSecond(), 1 << 20);
  EXPECT_EQ(r.SecondsLeft(1 << 20, 3 << 20), 2);
  EXPECT_EQ(r.SecondsLeft(1 << 20, (3 << 20) + 1), 3) << "rounded up";
  EXPECT_EQ(r.SecondsLeft(1 << 20, -1), -1) << "total unknown";
  EXPECT_EQ(r.SecondsLeft(5 << 20, 3 << 20), 0);
  // Only the last few seconds count: an early burst fades.
  r.Sample(t0 + 2s, 10 << 20);
  for (int s = 3; s <= 8; ++s) r.Sample(t0 + std::chrono::seconds(s), (10 << 20) + (s - 2) * 1000);
  EXPECT_NEAR(r.BytesPerSecond(), 1000, 1);
  // A part that restarted from zero starts the measure again.
  r.Sample(t0 + 9s, 0);
  EXPECT_EQ(r.BytesPerSecond(), 0);
}

}  // namespace
}  // namespace pindrel
