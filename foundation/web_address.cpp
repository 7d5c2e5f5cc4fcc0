#include "foundation/web_address.h"

#include "foundation/ascii_case.h"

namespace pindrel {

bool is_web_address(std::string_view address) {
  const auto scheme_and_more = [address](std::string_view scheme) {
    return address.size() > scheme.size() && starts_with_ascii_lower(address, scheme);
  };
  return scheme_and_more("http://") || scheme_and_more("https://");
}

}  // namespace pindrel
