// The range rule the tools' file servers share: which requests get part of
// the file, which the whole, and which 416.
#include <gtest/gtest.h>

#include <string>

#include "tools/loopback_server/range_answer.h"

namespace pindrel {
namespace {

TEST(RangeAnswer, OpenRangesOfThisVersionGetTheRestEverythingElseTheWholeFile) {
  const FileVersion file{10, "\"v1\"", "Sun, 13 Dec 2026 08:00:00 GMT", true};
  const struct Row {
    const char* range;
    const char* if_range;
    int status;
    std::size_t from;
    const char* content_range;
  } rows[] = {
      {"", "", 200, 0, ""},
      {"bytes=0-", "", 206, 0, "bytes 0-9/10"},
      {"bytes=7-", "", 206, 7, "bytes 7-9/10"},
      {"bytes=9-", "", 206, 9, "bytes 9-9/10"},
      {"bytes=10-", "", 416, 0, "bytes */10"},
      {"bytes=99999999999999999999-", "", 200, 0, ""},  // past 64 bits: not read as a number
      {"bytes=7-", "\"v1\"", 206, 7, "bytes 7-9/10"},
      {"bytes=7-", "Sun, 13 Dec 2026 08:00:00 GMT", 206, 7, "bytes 7-9/10"},
      {"bytes=7-", "\"v0\"", 200, 0, ""},  // another version: the whole new one
      {"bytes=7-", "W/\"v1\"", 200, 0, ""},
      {"bytes=10-", "\"v0\"", 200, 0, ""},
      {"bytes=-", "", 200, 0, ""},
      {"bytes=-3", "", 200, 0, ""},  // a suffix range: not served
      {"bytes=0-4", "", 200, 0, ""},
      {"bytes=2-,5-", "", 200, 0, ""},
      {"bytes=+2-", "", 200, 0, ""},
      {"bytes= 2-", "", 200, 0, ""},
      {"Bytes=2-", "", 200, 0, ""},
      {"items=2-", "", 200, 0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.range) + " / " + r.if_range);
    const RangeAnswer a = answer_range(r.range, r.if_range, file);
    EXPECT_EQ(a.status, r.status);
    EXPECT_EQ(a.from, r.from);
    EXPECT_EQ(a.content_range, r.content_range);
  }
}

TEST(RangeAnswer, AServerWithoutRangesOrValidatorsAnswersAccordingly) {
  EXPECT_EQ(answer_range("bytes=3-", "", FileVersion{10, "\"v1\"", "", false}).status, 200);
  // Without validators an If-Range names nothing here.
  EXPECT_EQ(answer_range("bytes=3-", "\"v1\"", FileVersion{10, "", "", true}).status, 200);
  EXPECT_EQ(answer_range("bytes=3-", "", FileVersion{10, "", "", true}).status, 206);
  // An empty file has no byte to start from.
  EXPECT_EQ(answer_range("bytes=0-", "", FileVersion{0, "\"e\"", "", true}).status, 416);
}

}  // namespace
}  // namespace pindrel
