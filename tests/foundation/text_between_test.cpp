// The marker cut: nearest right marker after the left one, "#引号" for a quote.
#include <gtest/gtest.h>

#include "foundation/local_text.h"
#include "foundation/text_between.h"
#include "foundation/text_primitives.h"
#include "tests/support/test_text.h"

namespace pindrel {
namespace {

TEST(TextBetween, Table) {
  struct Row { const char* what; std::string_view text, left, right; std::string_view expected; } rows[] = {
      {"first pair", "k=[a][b]", "[", "]", "a"},
      {"left missing", "k=[a][b]", "(", "]", ""},
      {"right only before left", "k=[a][b]", "=", "k", ""},
      {"same marker twice", "k=[a][b]", "[", "[", "a]"},
      {"markers adjacent", "k=[]", "[", "]", ""},
      {"empty left starts at the first byte", "abc]", "", "]", "abc"},
      {"empty right gives nothing after the left", "k=[a]", "[", "", ""},
      {"right missing", "k=[a", "[", "]", ""},
      {"empty text", "", "[", "]", ""},
      {"left at the very end", "abc[", "[", "]", ""},
      {"CR marker without LF", "<h1>t\r\n", "<h1>", "\r", "t"},
      {"two-byte field", "t=\xD6\xD0\xCE\xC4;", "t=", ";", "\xD6\xD0\xCE\xC4"},
      // The ';' inside B0 3B is a trail byte, so the cut runs to the real ';'.
      {"right marker as a trail byte", "t=\xB0;x;", "t=", ";", "\xB0;x"},
      {"real quotes pass unchanged", "x=\"1\"", "x=\"", "\"", "1"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(TextBetween(as_text(r.text), as_text(r.left), as_text(r.right)), as_text(r.expected)) << r.what;
}

TEST(TextBetween, QuoteWordStandsForADoubleQuote) {
  const Text quote_word = local_text(u8"#引号");
  ASSERT_EQ(quote_word, as_text("#\xD2\xFD\xBA\xC5"));
  const Text page = as_text("<a x=\"1\" y=\"2\">");
  EXPECT_EQ(TextBetween(page, concat_text(as_text("x="), quote_word), quote_word), as_text("1"));
  EXPECT_EQ(TextBetween(page, concat_text(as_text("y="), quote_word), quote_word), as_text("2"));
  // The quote word itself in the text is not a marker any more.
  EXPECT_EQ(TextBetween(concat_text(as_text("a"), quote_word, as_text("b\"c")), as_text("b"), quote_word),
            Text());
}

TEST(TextBetween, StartAndLetterCase) {
  const Text t = as_text("<A>1</A><a>2</a>");
  EXPECT_EQ(TextBetween(t, as_text("<a>"), as_text("</a>")), as_text("2"));
  EXPECT_EQ(TextBetween(t, as_text("<a>"), as_text("</a>"), 0, true), as_text("1"));
  EXPECT_EQ(TextBetween(t, as_text("<A>"), as_text("<"), 2), Text());   // left searched from 2 on
  EXPECT_EQ(TextBetween(t, as_text(">"), as_text("<"), 3), as_text("1"));
  EXPECT_EQ(TextBetween(t, as_text(">"), as_text("<"), 4), Text());  // next ">" is the one of "</A>"
}

}  // namespace
}  // namespace pindrel
