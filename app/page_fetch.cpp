/*
 * Fetches a page as Text, plainly or through a CurlTransport built from the given settings,
 * recording the exchange's report and the body's size before and after its conversion to Text.
 */
#include "app/page_fetch.h"

#include "foundation/text_primitives.h"

namespace pindrel {

Text FetchPage(const Text& address) { return bytes_to_text(SendHttpRequest(address)); }

WatchedFetch FetchPageWatched(const Text& address, const CurlTransportSettings& settings) {
  CurlTransport curl(settings);
  WatchedFetch result;
  ByteArray body = SendHttpRequest(curl, address, 0, {}, nullptr, nullptr, {}, nullptr, false, {}, {}, &result.report);
  // Read before the move below, since `body` is not usable afterwards; comparing it with
  // `page_bytes` shows whether the conversion shortened the page.
  result.body_bytes = body.size();
  result.page = bytes_to_text(std::move(body));
  result.page_bytes = result.page.bytes().size();
  return result;
}

}  // namespace pindrel
