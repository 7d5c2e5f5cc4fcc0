// MainWindow on a screen scaled twice (QT_SCALE_FACTOR=2 for this binary):
// the banner is drawn from its picture at twice the pixels, not enlarged
// from the plain one, and keeps its place and size on the form.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QtTest/QTest>

#include "app/main_window.h"
#include "resources/banner.h"

namespace pindrel {
namespace {

TEST(HiDpi, BannerIsDrawnForTheDevicePixelRatio) {
  MainWindow w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  ASSERT_EQ(w.devicePixelRatioF(), 2.0) << "QT_SCALE_FACTOR=2 is set for this test";
  const QPixmap shown = w.图片框1->pixmap();
  EXPECT_EQ(shown.devicePixelRatio(), 2.0);
  EXPECT_EQ(shown.size(), QSize(434, 190));
  EXPECT_EQ(shown.deviceIndependentSize().toSize(), QSize(217, 95));
  QImage sharp;
  const ByteArray bytes = BannerPicture2x();
  ASSERT_TRUE(sharp.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "PNG"));
  EXPECT_EQ(shown.toImage().convertToFormat(QImage::Format_RGB32), sharp.convertToFormat(QImage::Format_RGB32));
  EXPECT_EQ(w.图片框1->picture(), BannerPicture());  // what the box holds is the form's picture
  EXPECT_EQ(w.图片框1->geometry(), QRect(-3, 0, 425, 100));
}

}  // namespace
}  // namespace pindrel
