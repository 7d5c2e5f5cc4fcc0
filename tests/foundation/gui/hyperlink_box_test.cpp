// The hyperlink box opens its target through the desktop services.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <vector>

#include "foundation/gui/hyperlink_box.h"
#include "tests/foundation/gui/desktop_double.h"
#include "tests/support/test_text.h"

namespace pindrel {
namespace {

using testing::DesktopDouble;

// The DesktopDouble records each target in `opened` in place of a real browser.
TEST(HyperlinkBox, ClickOpensItsTargetInTheBrowser) {
  DesktopDouble desktop;
  HyperlinkBox link;
  link.resize(48, 16);
  link.set_caption(L(u8"@Korlan"));
  link.set_target(Text::from_bytes("http://127.0.0.1:9/page.html"));
  // A right click is expected to open nothing; only the left click passes the target on.
  QTest::mouseClick(&link, Qt::RightButton);
  EXPECT_TRUE(desktop.opened.empty());
  QTest::mouseClick(&link, Qt::LeftButton);
  EXPECT_EQ(desktop.opened, std::vector<Text>{Text::from_bytes("http://127.0.0.1:9/page.html")});
  // The caption stays as set after the click.
  EXPECT_EQ(link.caption(), L(u8"@Korlan"));
}

}  // namespace
}  // namespace pindrel
