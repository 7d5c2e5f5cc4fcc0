// open_address hands the desktop nothing but http:// and https:// addresses,
// whatever their letter case; everything else is dropped without a word.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/gui/open_address.h"
#include "tests/foundation/gui/desktop_double.h"

namespace pindrel {
namespace {

using testing::DesktopDouble;

TEST(OpenAddress, OnlyWebAddressesReachTheDesktop) {
  struct Row {
    const char* address;
    bool opened;
  } rows[] = {
      {"http://www.korlan.test/download/pindrel-1.1.zip", true},
      {"https://www.korlan.test/", true},
      {"HTTP://WWW.KORLAN.TEST/", true},  // letter case ignored
      {"HtTpS://a.test/x?y=1", true},
      {"http://", false},                  // a scheme and nothing to open
      {"https://x", true},
      {"", false},                         // a manifest without a download address
      {"file:///etc/passwd", false},
      {"FILE:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://a.test/x.zip", false},
      {"mailto:a@a.test", false},
      {"/home/user/x.zip", false},
      {" http://a.test/", false},          // no trimming
      {"http:/a.test/", false},
      {"https:a.test", false},
      {"httpx://a.test/", false},
      {"ahttp://a.test/", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.address);
    DesktopDouble desktop;
    open_address(Text::from_bytes(r.address));
    EXPECT_EQ(desktop.opened, r.opened ? std::vector<Text>{Text::from_bytes(r.address)} : std::vector<Text>{});
    EXPECT_TRUE(desktop.messages.empty());
  }
}

}  // namespace
}  // namespace pindrel
