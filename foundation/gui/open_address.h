// Opening an address in the default browser, and the policy of which
// addresses may reach the desktop at all: the web's own schemes only.
//
//   open_address("HTTPS://example.test/") opens it
//   open_address("file:///etc/passwd") does nothing
#pragma once

#include "foundation/text.h"

namespace pindrel {

// Has the desktop open the address in the default browser, when it is an
// http:// or https:// address (letter case ignored); any other address, the
// empty one included, is not opened and nothing is reported.
void open_address(const Text& address);

// True for an address that starts with "http://" or "https://", in any
// letter case: the addresses open_address hands to the desktop.
bool is_web_address(const Text& address);

}  // namespace pindrel
