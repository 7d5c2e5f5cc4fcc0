// The primitives that cut, join, convert and edit texts and byte arrays.
#include <gtest/gtest.h>

#include <optional>

#include "foundation/text_primitives.h"
#include "foundation/text_primitives_unused.h"
#include "tests/support/test_text.h"

namespace pindrel {
namespace {

// Counts are in bytes, not characters, so a count of 1 on a two-byte character keeps only its
// first byte. Counts past the end clamp to the whole text, and a count of zero or below gives an
// empty Text.
TEST(TextCuts, LeftRightMidByBytes) {
  // Each row's got is computed when the array is built, so the loop below only compares it and
  // what names the failing row.
  struct Row { const char* what; Text got; std::string_view expected; } rows[] = {
      {"left within", text_left(as_text("abc"), 2), "ab"},
      {"left past the end", text_left(as_text("abc"), 5), "abc"},
      {"left 0", text_left(as_text("abc"), 0), ""},
      {"left negative", text_left(as_text("abc"), -1), ""},
      {"left cuts a character in half", text_left(as_text("\xD6\xD0"), 1), "\xD6"},
      {"right within", text_right(as_text("abc"), 2), "bc"},
      {"right past the end", text_right(as_text("abc"), 9), "abc"},
      {"right 0", text_right(as_text("abc"), 0), ""},
      {"mid from 3 for 5", text_mid(as_text("abc"), 3, 5), "c"},
      {"mid from 4 for 1", text_mid(as_text("abc"), 4, 1), ""},
      {"mid from 0", text_mid(as_text("abc"), 0, 2), ""},
      {"mid for 0", text_mid(as_text("abc"), 1, 0), ""},
      {"mid from 2 for 1", text_mid(as_text("abc"), 2, 1), "b"},
  };
  // text_mid counts its start from 1. From 2 for 1 on "abc" gives "b", and from 3 for 5 clamps to
  // the one byte left. A start of 0, a start past the end or a length of 0 gives an empty Text.
  for (const auto& r : rows) EXPECT_EQ(r.got, as_text(r.expected)) << r.what;
}

// concat_text joins its parts in order and an empty part adds nothing.
TEST(TextJoin, ConcatSkipsNothingButEmptyParts) {
  EXPECT_EQ(concat_text(as_text("a"), as_text(""), as_text("bc")), as_text("abc"));
  // An empty initializer list joins to the default Text.
  EXPECT_EQ(concat_text({}), Text());
  // char_from_code keeps only the code's low eight bits as one byte, so 0x1A3 becomes 0xA3 and
  // 0x100 becomes a zero byte.
  EXPECT_EQ(char_from_code(0x41), as_text("A"));
  EXPECT_EQ(char_from_code(0x1A3), as_text("\xA3"));  // low eight bits only
  EXPECT_EQ(char_from_code(0), Text());
  EXPECT_EQ(char_from_code(0x100), Text());  // a zero byte is never put in a Text
}

// Zero only for equal bytes; otherwise the sign of the first differing byte,
// read unsigned, or of the lengths when one is a prefix of the other.
TEST(TextCompare, SignFollowsTheFirstDifferingByte) {
  // Each row is checked in both orders, so one order per pair is enough; sign is the expected sign
  // of compare_text(a, b), with case_sensitive false folding ASCII letters to lower case before
  // the byte comparison.
  struct Row { const char* what; std::string_view a, b; bool case_sensitive; int sign; } rows[] = {
      {"equal", "abc", "abc", true, 0},
      {"empty and absent", "", "", true, 0},
      {"last byte smaller", "abc", "abd", true, -1},
      {"last byte larger", "abd", "abc", true, 1},
      {"prefix first", "ab", "abc", true, -1},
      {"longer last", "abc", "ab", true, 1},
      {"empty before anything", "", "a", true, -1},
      {"upper case before lower", "ABC", "abc", true, -1},
      {"bytes of 0x80 and up count unsigned", "\xB0", "a", true, 1},
      {"case ignored: equal", "ABC", "abc", false, 0},
      {"case ignored: folded to lower", "[", "A", false, -1},  // '[' 0x5B < 'a' 0x61
      {"case ignored: still by byte", "abD", "ABc", false, 1},
  };
  // Only the sign of compare_text is checked, so the lambda maps any positive value to 1 and any
  // negative one to -1; for example -3 becomes -1.
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const auto& r : rows) {
    EXPECT_EQ(sign(compare_text(as_text(r.a), as_text(r.b), r.case_sensitive)), r.sign) << r.what;
    // The swapped call must give the opposite sign, and for equal pairs -0 is still 0, so equality
    // is checked both ways round.
    EXPECT_EQ(sign(compare_text(as_text(r.b), as_text(r.a), r.case_sensitive)), -r.sign)
        << r.what << " (swapped)";
  }
}

// to_lower walks whole characters. A byte in the letter range right after a lead byte is a trail
// byte and keeps its case, as 0x41 after 0x81 or 0xB0 shows, while the ASCII letters around it are
// lowered; a lead byte alone at the end is kept.
TEST(TextCase, ToLowerChangesOnlyAsciiLetters) {
  EXPECT_EQ(to_lower(as_text("AbC-Z[@")), as_text("abc-z[@"));
  EXPECT_EQ(to_lower(as_text("\x81\x41")), as_text("\x81\x41"));        // trail byte 'A' kept
  EXPECT_EQ(to_lower(as_text("X\xB0\x41Y")), as_text("x\xB0\x41y"));
  EXPECT_EQ(to_lower(as_text("AB\xC1")), as_text("ab\xC1"));            // lone lead byte at the end
}

// text_to_int skips leading white space, takes at most one sign and reads digits up to the first
// other byte; the two-byte space, minus and digit forms in the full-width rows count as their
// ASCII ones.
TEST(TextToInt, Table) {
  struct Row { const char* what; std::string_view text; int32_t expected; } rows[] = {
      {"leading spaces and sign", "  -12abc", -12},
      {"plus sign", "+7", 7},
      {"full-width digits", "\xA3\xB8\xA3\xB0", 80},
      {"full-width minus and space", "\xA1\xA1\xA3\xAD" "5", -5},
      {"empty", "", 0},
      {"no digits", "abc", 0},
      {"sign alone", "-", 0},
      {"white space of every kind", "\t\n\v\f\r 42", 42},
      {"2^32 + 1 wraps", "4294967297", 1},
      {"2^31 wraps negative", "2147483648", INT32_MIN},
      {"stops at the first non-digit", "12 3", 12},
      {"a second sign stops", "--3", 0},
  };
  // The value is kept in 32 bits and wraps: 4294967297 is 2^32 + 1 and leaves 1, and 2147483648 is
  // 2^31 and lands on INT32_MIN. In "--3" the second '-' is not a digit, so no digit is read and
  // the result is 0.
  for (const auto& r : rows) EXPECT_EQ(text_to_int(as_text(r.text)), r.expected) << r.what;
}

// trim_spaces drops ASCII spaces and the two-byte A1 A1 space from both ends only, and
// remove_spaces drops them everywhere; both keep tabs and newlines and walk by character, so an A1
// that is a trail byte or a lone lead at the end is never taken for a space.
TEST(TextSpaces, TrimAndRemove) {
  struct Row { const char* what; Text got; std::string_view expected; } rows[] = {
      {"trim keeps tab", trim_spaces(as_text("  a b\t ")), "a b\t"},
      {"trim full-width", trim_spaces(as_text("\xA1\xA1x\xA1\xA1")), "x"},
      {"trim all spaces", trim_spaces(as_text(" \xA1\xA1 ")), ""},
      {"trim empty", trim_spaces(as_text("")), ""},
      // The trail A1 of A2 A1 followed by A1 x must not be taken for a space.
      {"trail A1 is not half a space", trim_spaces(as_text("\xA2\xA1\xA1x")), "\xA2\xA1\xA1x"},
      {"trailing A1 after a character", trim_spaces(as_text("x\xB0\xA1\xA1\xA1")), "x\xB0\xA1"},
      {"inner spaces kept", trim_spaces(as_text(" a \xA1\xA1 b ")), "a \xA1\xA1 b"},
      {"lone lead at the end", trim_spaces(as_text(" a\xA1")), "a\xA1"},
      {"remove", remove_spaces(as_text("a b\xA1\xA1" "c")), "abc"},
      {"remove keeps A1 of other characters",
       remove_spaces(as_text("\xA2\xA1\xA1\xA3 ")), "\xA2\xA1\xA1\xA3"},
      {"remove keeps tabs", remove_spaces(as_text("\ta \n")), "\ta\n"},
  };
  // In x B0 A1 A1 A1 the walk pairs B0 with the first A1, so only the last two bytes form a space
  // and are trimmed, leaving x B0 A1.
  for (const auto& r : rows) EXPECT_EQ(r.got, as_text(r.expected)) << r.what;
}

// replace_text is case-sensitive by default. The optional start (from 1) and count come before the
// case flag, and std::nullopt means from the first byte and every occurrence.
TEST(TextReplace, Table) {
  // X at 2 and x at 4 differ only in case, so the flag decides whether one or two are replaced;
  // start 4 passes the X and reaches only the x.
  const Text t = as_text("aXbxc");
  struct Row { const char* what; Text got; std::string_view expected; } rows[] = {
      {"case-insensitive",
       replace_text(t, as_text("x"), as_text("-"), std::nullopt, std::nullopt, false), "a-b-c"},
      {"case-sensitive", replace_text(t, as_text("x"), as_text("-")), "aXb-c"},
      {"count 1", replace_text(t, as_text("x"), as_text("-"), std::nullopt, 1, false), "a-bxc"},
      {"count 0", replace_text(t, as_text("x"), as_text("-"), std::nullopt, 0, false), "aXbxc"},
      {"negative count means all",
       replace_text(t, as_text("x"), as_text("-"), std::nullopt, -1, false), "a-b-c"},
      {"empty sub", replace_text(t, as_text(""), as_text("-")), "aXbxc"},
      {"start 9", replace_text(t, as_text("x"), as_text("-"), 9), "aXbxc"},
      {"start 4", replace_text(t, as_text("x"), as_text("-"), 4, std::nullopt, false), "aXb-c"},
      {"replacement omitted", replace_text(t, as_text("x")), "aXbc"},
      {"replacement is not searched again", replace_text(as_text("aa"), as_text("a"), as_text("aa")), "aaaa"},
      {"trail byte not replaced", replace_text(as_text("\xB0PP"), as_text("P"), as_text("q")), "\xB0Pq"},
      {"quote word",
       replace_text(as_text("x=#\xD2\xFD\xBA\xC5"), as_text("#\xD2\xFD\xBA\xC5"), as_text("\"")), "x=\""},
      {"empty text", replace_text(as_text(""), as_text("a"), as_text("b")), ""},
  };
  // The search goes on after the inserted text, so replacing a with aa in "aa" doubles each a
  // once. In B0 P P the first P is the trail of B0, so only the second one is replaced.
  for (const auto& r : rows) EXPECT_EQ(r.got, as_text(r.expected)) << r.what;
}

// split_text splits on ',' when no delimiter is given. Empty pieces before or between delimiters
// are kept, but the one after a final delimiter is dropped, so "," alone gives one empty piece. A
// max count drops the pieces past it, so "a,b,c" with 2 gives a and b; B0 followed by ',' is one
// character, so that ',' is not a delimiter.
TEST(TextSplit, Table) {
  struct Row {
    const char* what;
    TextList got;
    TextList expected;
  } rows[] = {
      {"empty piece kept inside", split_text(as_text("a,,b")), {as_text("a"), as_text(""), as_text("b")}},
      {"trailing empty piece dropped", split_text(as_text("a,b,")), {as_text("a"), as_text("b")}},
      {"leading empty piece kept", split_text(as_text(",a")), {as_text(""), as_text("a")}},
      {"max count", split_text(as_text("a,b,c"), as_text(","), 2), {as_text("a"), as_text("b")}},
      {"max count 0", split_text(as_text("a,b"), as_text(","), 0), {}},
      {"empty text", split_text(as_text("")), {}},
      {"empty delimiter", split_text(as_text("abc"), as_text("")), {as_text("abc")}},
      {"two-byte delimiter",
       split_text(as_text("k=v; a=b"), as_text("; ")), {as_text("k=v"), as_text("a=b")}},
      {"delimiter alone", split_text(as_text(",")), {as_text("")}},
      {"trail byte is no delimiter",
       split_text(as_text("\xB0,a,b"), as_text(",")), {as_text("\xB0,a"), as_text("b")}},
  };
  for (const auto& r : rows) EXPECT_EQ(r.got, r.expected) << r.what;
}

// Text holds no zero byte, so bytes_to_text stops at the first one. ByteArray keeps zeros:
// blank_bytes fills with zero bytes, blank_text fills with spaces, and concat_bytes keeps the zero
// inside "\0b".
TEST(Bytes, ConversionsAndCuts) {
  EXPECT_EQ(bytes_to_text(ByteArray(std::string("A\0B", 3))), as_text("A"));
  EXPECT_EQ(bytes_to_text(ByteArray(std::string("AB"))), as_text("AB"));
  EXPECT_EQ(text_to_bytes(as_text("ab")).view(), "ab");
  EXPECT_EQ(text_to_bytes(as_text("")).size(), 0u);
  EXPECT_EQ(blank_text(3), as_text("   "));
  EXPECT_EQ(blank_text(0), Text());
  EXPECT_EQ(blank_bytes(0), ByteArray());
  EXPECT_EQ(blank_bytes(2), ByteArray(std::string(2, '\0')));
  EXPECT_EQ(concat_bytes(ByteArray(), ByteArray()), ByteArray());
  EXPECT_EQ(concat_bytes(ByteArray("a"), ByteArray(), ByteArray(std::string("\0b", 2))),
            ByteArray(std::string("a\0b", 3)));
  // bytes_left clamps like text_left: a negative count gives an empty array and a count past the
  // end gives all of it.
  EXPECT_EQ(bytes_left(ByteArray("abc"), -1), ByteArray());
  EXPECT_EQ(bytes_left(ByteArray("abc"), 2), ByteArray("ab"));
  EXPECT_EQ(bytes_left(ByteArray("abc"), 7), ByteArray("abc"));
  // bytes_length counts zero bytes like any others.
  EXPECT_EQ(bytes_length(ByteArray(std::string(5, '\0'))), 5);
}

// Bytes are read lowest first: 78 56 34 12 gives 0x12345678, and four FF bytes give -1 as a signed
// 32-bit value. An empty array reads 0.
TEST(Bytes, ReadInt32LittleEndian) {
  EXPECT_EQ(bytes_read_int32(ByteArray(std::string("\x78\x56\x34\x12"))), 0x12345678);
  EXPECT_EQ(bytes_read_int32(ByteArray(std::string("\xFF\xFF\xFF\xFF"))), -1);
  EXPECT_EQ(bytes_read_int32(ByteArray(std::string("\x01\x02"))), 0x0201);  // missing bytes are 0
  EXPECT_EQ(bytes_read_int32(ByteArray()), 0);
}

// bytes_address points into the array's storage and is nullptr for an empty array. text_at_address
// reads up to the first zero byte, so "hi\0there" gives "hi". bytes_at_address copies the given
// number of bytes, zeros included.
TEST(Bytes, AddressesAndCopies) {
  const ByteArray b(std::string("hi\0there", 8));
  EXPECT_EQ(bytes_address(ByteArray()), nullptr);
  ASSERT_NE(bytes_address(b), nullptr);
  EXPECT_EQ(text_at_address(bytes_address(b)), as_text("hi"));
  EXPECT_EQ(bytes_at_address(bytes_address(b), 8), b);
  EXPECT_EQ(bytes_at_address(bytes_address(b), 0), ByteArray());
  // A zero first byte makes the text empty whatever follows it.
  EXPECT_EQ(text_at_address("\0x"), Text());
}

// bit_and and bit_or fold every listed value: 0x0F & 0x3C is 0x0C, and & 0x7E keeps 0x0C.
// real_to_int truncates toward zero, so 2.9 gives 2 and -2.9 gives -2.
TEST(Numbers, BitsAndTruncation) {
  EXPECT_EQ(bit_and({0x0F, 0x3C, 0x7E}), 0x0C);
  EXPECT_EQ(bit_or({0x01, 0x10, 0x100}), 0x111);
  EXPECT_EQ(bit_and({-1, INT32_MIN}), INT32_MIN);
  EXPECT_EQ(real_to_int(2.9), 2);
  EXPECT_EQ(real_to_int(-2.9), -2);
  EXPECT_EQ(real_to_int(1e20), INT32_MAX);   // saturates instead of undefined behaviour
  EXPECT_EQ(real_to_int(-1e20), INT32_MIN);
}

}  // namespace
}  // namespace pindrel
