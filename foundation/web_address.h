// What the program treats as a web address, the one home of the rule: the
// scheme http:// or https:// in any letter case, and something after it. The
// desktop opens nothing else, and nothing else is downloaded.
//
//   is_web_address("HTTPS://a.test/x") == true
//   is_web_address("http://")          == false   (a scheme and no host)
//   is_web_address("file:///etc/passwd") == false
#pragma once

#include <string_view>

#include "foundation/text.h"

namespace pindrel {

bool is_web_address(std::string_view address);
inline bool is_web_address(const Text& address) { return is_web_address(address.bytes()); }

}  // namespace pindrel
