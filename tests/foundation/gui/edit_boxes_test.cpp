// The edit boxes' texts as Texts, with real Qt widgets (offscreen).
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "foundation/gui/edit_boxes.h"
#include "tests/support/test_text.h"

namespace pindrel {
namespace {

// CRLF in the Text becomes block breaks in the box and is read back as CRLF. The four breaks make
// five blocks: "", "first", "", "second", "".
TEST(EditBox, MultiLineBoxReadsLineBreaksAsCrLf) {
  QPlainTextEdit box;
  append_text(box, Text::from_bytes("\r\nfirst\r\n"));
  append_text(box, Text::from_bytes("\r\nsecond\r\n"));
  EXPECT_EQ(edit_text(box), Text::from_bytes("\r\nfirst\r\n\r\nsecond\r\n"));
  EXPECT_EQ(box.blockCount(), 5);
  set_edit_text(box, Text());
  EXPECT_EQ(edit_text(box), Text());
}

// The caret is moved to the start first, so the append must ignore it.
TEST(EditBox, AppendGoesToTheEndWhereverTheCaretWas) {
  QPlainTextEdit box;
  set_edit_text(box, L(u8"甲乙"));
  QTextCursor c = box.textCursor();
  c.setPosition(0);
  box.setTextCursor(c);
  append_text(box, L(u8"丙"));
  EXPECT_EQ(edit_text(box), L(u8"甲乙丙"));
  // The position counts QString units: 甲乙丙 is three, so the caret ends after the appended text.
  EXPECT_EQ(box.textCursor().position(), 3);

  QLineEdit line;
  set_edit_text(line, Text::from_bytes("ab"));
  line.setCursorPosition(0);
  // Same rule for the single-line box: "c" goes after "ab" although the caret is at 0.
  append_text(line, Text::from_bytes("c"));
  EXPECT_EQ(edit_text(line), Text::from_bytes("abc"));
}

}  // namespace
}  // namespace pindrel
