// ASCII letter case: only A-Z and a-z change, whatever the locale; a byte of
// 0x80 or more (a GBK lead or trail byte, a Latin-1 letter) never does, where
// the C library's toupper/tolower would change it under a Latin-1 locale.
#include <gtest/gtest.h>

#include <string>

#include "foundation/ascii_case.h"

namespace pindrel {
namespace {

TEST(AsciiCase, OnlyAsciiLettersChange) {
  struct Row {
    unsigned char in, lower, upper;
  };
  const Row rows[] = {
      {'A', 'a', 'A'}, {'Z', 'z', 'Z'}, {'a', 'a', 'A'}, {'z', 'z', 'Z'},
      {'@', '@', '@'},  // just below 'A'
      {'[', '[', '['},  // just above 'Z'
      {'`', '`', '`'},  // just below 'a'
      {'{', '{', '{'},  // just above 'z'
      {0xC1, 0xC1, 0xC1},  // Latin-1 capital A acute; a GBK lead byte
      {0xE1, 0xE1, 0xE1},  // Latin-1 small a acute
      {0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00},
  };
  for (const Row& r : rows) {
    const char c = static_cast<char>(r.in);
    EXPECT_EQ(static_cast<unsigned char>(ascii_lower(c)), r.lower) << int{r.in};
    EXPECT_EQ(static_cast<unsigned char>(ascii_upper(c)), r.upper) << int{r.in};
  }
}

TEST(AsciiCase, WholeStringsChangeOnlyTheirAsciiLetters) {
  // Every byte of the rows above in one string: the copies change exactly
  // the bytes the single-letter forms change, and keep the length.
  const std::string mixed = "Mp3.fLv@[`{\xC1\xE1\xFF";
  EXPECT_EQ(ascii_lower(mixed), "mp3.flv@[`{\xC1\xE1\xFF");
  EXPECT_EQ(ascii_upper(mixed), "MP3.FLV@[`{\xC1\xE1\xFF");
  EXPECT_EQ(ascii_upper(std::string_view("a\0b", 3)), std::string("A\0B", 3));  // past a zero byte
  EXPECT_EQ(ascii_lower(""), "");
}

TEST(AsciiCase, ComparisonsIgnoreOnlyAsciiCase) {
  struct Row {
    const char* what;
    std::string a, b;
    bool equal;
  };
  const Row rows[] = {
      {"both mixed", "Content-Type", "content-TYPE", true},
      {"empty", "", "", true},
      {"one byte longer", "Content-Type", "Content-Type:", false},
      {"@ is not `", "@", "`", false},  // 0x40 and 0x60 differ by the case bit only
      {"Latin-1 letters keep their case", "\xC1", "\xE1", false},
  };
  for (const Row& r : rows) EXPECT_EQ(equals_ignoring_ascii_case(r.a, r.b), r.equal) << r.what;

  EXPECT_TRUE(starts_with_ascii_lower("Location: /x", "location:"));
  EXPECT_TRUE(starts_with_ascii_lower("LOCATION:", "location:"));   // exactly the prefix
  EXPECT_FALSE(starts_with_ascii_lower("LOCATION", "location:"));   // one byte short
  EXPECT_TRUE(equals_ascii_lower("HTTPS", "https"));
  EXPECT_FALSE(equals_ascii_lower("HTTPS ", "https"));
}

}  // namespace
}  // namespace pindrel
