// The page fetch shared by the parse action and the update check, and the
// same fetch with the exchange's report, to tell why it gave no page.
//
//   FetchPage("http://m/video/av1")  -> the body, cut at a zero byte
//   FetchPageWatched(...)            -> the same body, plus how the exchange
//                                       ended, where, and the status
#pragma once

#include <cstddef>

#include "foundation/text.h"
#include "net/curl_transport.h"
#include "net/http_request.h"

namespace pindrel {

// One plain GET of an absolute address with the default header block,
// redirections followed; the body as a Text, cut at a zero byte. A failed
// exchange gives the empty Text.
Text FetchPage(const Text& address);

struct WatchedFetch {
  Text page;                   // exactly what FetchPage gives
  std::size_t body_bytes = 0;  // what the exchange gave, before the cut at a zero byte
  std::size_t page_bytes = 0;  // the size of `page`, after the cut
  TransferReport report;   // how it ended, where, and the status
};

// FetchPage through a CurlTransport with the given settings, with the
// exchange's report. A response can come with any end but the connection
// failures: a body cut short by a limit keeps its status.
WatchedFetch FetchPageWatched(const Text& address, const CurlTransportSettings& settings);

}  // namespace pindrel
