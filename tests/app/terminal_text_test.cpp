// Text for a terminal: control characters from pages replaced, widths of
// East Asian text, lines cut to a width without splitting a character.
#include "app/terminal_text.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace pindrel {
namespace {

TEST(TerminalTextTest, ControlCharactersAndBrokenBytesBecomeQuestionMarks) {
  const struct {
    const char* name;
    std::string in;
    std::string out;
  } rows[] = {
      {"plain and Chinese text stays", "烟火 ～Vantoro示例～.mp3", "烟火 ～Vantoro示例～.mp3"},
      {"escape sequence", "a\x1b[2Jb\x1b]0;title\x07", "a?[2Jb?]0;title?"},
      {"line breaks, tab, DEL", "a\r\nb\tc\x7f", "a??b?c?"},
      {"C1 control CSI (U+009B)", "\xc2\x9b" "31m", "?31m"},
      {"bidirectional override", "x\xe2\x80\xaey", "x?y"},
      {"not UTF-8", "a\xff\xc3", "a??"},
      {"overlong encoding of ESC", "\xc0\x9b", "??"},
  };
  for (const auto& row : rows) EXPECT_EQ(TerminalSafeText(row.in), row.out) << row.name;
}

TEST(TerminalTextTest, LinesAreCutToColumnsOnWholeCharacters) {
  EXPECT_EQ(TerminalColumnsOf("abc"), 3);
  EXPECT_EQ(TerminalColumnsOf("烟火.mp3"), 8);
  EXPECT_EQ(TerminalColumnsOf("e\xcc\x81"), 1) << "a combining accent takes no column";
  const struct {
    std::string in;
    int columns;
    std::string out;
  } rows[] = {
      {"烟火.mp3", 8, "烟火.mp3"},
      {"烟火.mp3", 5, "烟火."},
      {"烟火.mp3", 3, "烟"},  // the second wide character would take columns 3 and 4
      {"abc", 0, ""},
  };
  for (const auto& row : rows) {
    const std::string cut = CutToColumns(row.in, row.columns);
    EXPECT_EQ(cut, row.out) << row.in << " in " << row.columns;
    EXPECT_LE(TerminalColumnsOf(cut), row.columns);
  }
}

TEST(TerminalTextTest, TheWidthComesFromColumnsWhenNotATerminal) {
  ::setenv("COLUMNS", "57", 1);
  EXPECT_EQ(TerminalWidth(nullptr), 57);
  ::unsetenv("COLUMNS");
  EXPECT_EQ(TerminalWidth(nullptr), 80);
}

}  // namespace
}  // namespace pindrel
