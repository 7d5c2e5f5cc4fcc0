// Opening an address in the default browser, and the policy of which
// addresses may reach the desktop at all: the web's own schemes only.
//
//   open_address("HTTPS://example.test/") opens it
//   open_address("file:///etc/passwd") does nothing
#pragma once

#include "foundation/text.h"
#include "foundation/web_address.h"

namespace pindrel {

// Has the desktop open the address in the default browser, when it is a web
// address (foundation/web_address.h: http:// or https://, letter case
// ignored, and more than the scheme); any other address, the empty one
// included, is not opened and nothing is reported.
void open_address(const Text& address);

}  // namespace pindrel
