// The control kinds of the forms with real Qt widgets (offscreen): edit box
// and check box properties as Texts, the picture box that gives back the bytes
// it was given and reports button presses, and the hyperlink box.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QtTest/QTest>

#include "foundation/gui/controls.h"
#include "foundation/gui/hyperlink_box.h"
#include "tests/foundation/gui/desktop_double.h"
#include "tests/support/test_text.h"

namespace pindrel {
namespace {

using testing::DesktopDouble;

// The combined text holds four line breaks, so the box has five blocks: empty, "first", empty,
// "second", empty. Each break reads back as CR LF.
TEST(EditBox, MultiLineBoxReadsLineBreaksAsCrLf) {
  QPlainTextEdit box;
  append_text(box, Text::from_bytes("\r\nfirst\r\n"));
  append_text(box, Text::from_bytes("\r\nsecond\r\n"));
  EXPECT_EQ(edit_text(box), Text::from_bytes("\r\nfirst\r\n\r\nsecond\r\n"));
  EXPECT_EQ(box.blockCount(), 5);
  // Setting an empty Text clears the box, and it reads back empty.
  set_edit_text(box, Text());
  EXPECT_EQ(edit_text(box), Text());
}

TEST(EditBox, AppendGoesToTheEndWhereverTheCaretWas) {
  QPlainTextEdit box;
  set_edit_text(box, L(u8"甲乙"));
  QTextCursor c = box.textCursor();
  // The caret is moved to the start before appending. The text still lands at the end, and the
  // caret ends at position 3, one position per character.
  c.setPosition(0);
  box.setTextCursor(c);
  append_text(box, L(u8"丙"));
  EXPECT_EQ(edit_text(box), L(u8"甲乙丙"));
  EXPECT_EQ(box.textCursor().position(), 3);

  // The single-line edit follows the same rule: "c" goes after "ab" though the caret was at 0.
  QLineEdit line;
  set_edit_text(line, Text::from_bytes("ab"));
  line.setCursorPosition(0);
  append_text(line, Text::from_bytes("c"));
  EXPECT_EQ(edit_text(line), Text::from_bytes("abc"));
}

TEST(PictureBox, GivesBackExactlyTheBytesItWasGiven) {
  PictureBox box;
  QImage image(7, 5, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray png;
  {
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    // The 7 by 5 red image is encoded as PNG into memory and handed over as raw bytes.
    ASSERT_TRUE(image.save(&b, "PNG"));
  }
  const ByteArray bytes = ByteArray::from_view(std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
  box.set_picture(bytes);
  EXPECT_EQ(box.picture(), bytes);
  EXPECT_EQ(box.pixmap().size(), QSize(7, 5));

  // The explicit length of 15 keeps the bytes after the NUL: 13 letters, then \0 and \x01. The box
  // stores them unchanged even though they decode to no pixmap.
  const ByteArray junk(std::string("not a picture\0\x01", 15));
  box.set_picture(junk);
  EXPECT_EQ(box.picture(), junk);
  EXPECT_TRUE(box.pixmap().isNull());
}

TEST(PictureBox, ReportsLeftAndRightButtonPresses) {
  PictureBox box;
  box.resize(20, 20);
  int left = 0, right = 0;
  QObject::connect(&box, &PictureBox::left_button_pressed, [&] { ++left; });
  QObject::connect(&box, &PictureBox::right_button_pressed, [&] { ++right; });
  // Each press is counted by its own button's signal: one left, two right.
  QTest::mousePress(&box, Qt::LeftButton);
  QTest::mousePress(&box, Qt::RightButton);
  QTest::mousePress(&box, Qt::RightButton);
  EXPECT_EQ(left, 1);
  EXPECT_EQ(right, 2);
}

TEST(HyperlinkBox, ClickOpensItsTargetInTheBrowser) {
  DesktopDouble desktop;
  HyperlinkBox link;
  link.resize(48, 16);
  link.set_caption(L(u8"@Korlan"));
  link.set_target(Text::from_bytes("http://127.0.0.1:9/page.html"));
  // DesktopDouble records every opened address. The right click opens nothing, while the left
  // click opens the target exactly once and leaves the caption as it was.
  QTest::mouseClick(&link, Qt::RightButton);
  EXPECT_TRUE(desktop.opened.empty());
  QTest::mouseClick(&link, Qt::LeftButton);
  EXPECT_EQ(desktop.opened, std::vector<Text>{Text::from_bytes("http://127.0.0.1:9/page.html")});
  EXPECT_EQ(link.caption(), L(u8"@Korlan"));
}

}  // namespace
}  // namespace pindrel
