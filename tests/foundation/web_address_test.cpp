// The one rule of a web address: http:// or https://, any letter case, and
// more than the scheme.
#include <gtest/gtest.h>

#include <string_view>

#include "foundation/web_address.h"

namespace pindrel {
namespace {

TEST(WebAddress, HttpOrHttpsInAnyCaseWithSomethingAfterTheScheme) {
  const struct Row {
    std::string_view address;
    bool web;
  } rows[] = {
      {"http://a.test/x.mp3", true},
      {"https://a.test/", true},
      {"HTTP://A.TEST/", true},
      {"HtTpS://a.test/x?y=1", true},
      {"https://x", true},
      {"http://", false},   // the scheme alone
      {"https://", false},
      {"", false},
      {"http:/a.test/", false},
      {"https:a.test", false},
      {"httpx://a.test/", false},
      {"ahttp://a.test/", false},
      {" http://a.test/", false},  // no trimming
      {"ftp://a.test/x.zip", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {std::string_view("http\0://a.test/", 15), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.address));
    EXPECT_EQ(is_web_address(r.address), r.web);
  }
}

}  // namespace
}  // namespace pindrel
