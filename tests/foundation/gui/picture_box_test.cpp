// The picture box gives back the bytes it was given and reports button
// presses (real Qt widgets, offscreen).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QtTest/QTest>

#include "foundation/gui/picture_box.h"

namespace pindrel {
namespace {

// The 7×5 image is encoded to PNG in memory, so set_picture gets real picture bytes; picture()
// must return them byte for byte, while pixmap() shows that they were also decoded at the image's
// own 7×5 size.
TEST(PictureBox, GivesBackExactlyTheBytesItWasGiven) {
  PictureBox box;
  QImage image(7, 5, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray png;
  {
    // The inner scope closes the QBuffer before png is read; image.save() writes straight into
    // png.
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&b, "PNG"));
  }
  const ByteArray bytes = ByteArray::from_view(std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
  box.set_picture(bytes);
  EXPECT_EQ(box.picture(), bytes);
  EXPECT_EQ(box.pixmap().size(), QSize(7, 5));

  // Passing the length 15 keeps the NUL and the 0x01 byte that a C-string constructor would drop;
  // bytes that do not decode still come back unchanged, with a null pixmap.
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
  // Three presses with no releases must count as exactly one left and two right, so each press
  // raises only its own button's signal, once.
  QTest::mousePress(&box, Qt::LeftButton);
  QTest::mousePress(&box, Qt::RightButton);
  QTest::mousePress(&box, Qt::RightButton);
  EXPECT_EQ(left, 1);
  EXPECT_EQ(right, 2);
}

}  // namespace
}  // namespace pindrel
