// libcurl's result of a transfer in this library's one vocabulary for how a
// transfer ended (transfer_end.h): the one mapping, for CurlTransfer and for
// the download engine alike.
//
//   TransferEndOfCurlResult(easy, CURLE_COULDNT_CONNECT, ResponseSeen{})
//       == TransferEnd::kRefused          // when connect() met ECONNREFUSED
//
// Internal to the HTTP library: nothing outside net/ sees libcurl.
#pragma once

#include <curl/curl.h>

#include "net/transfer_end.h"

namespace pindrel {

// What the exchange had shown of a response when libcurl gave its result.
struct ResponseSeen {
  bool answered = false;       // a status line came
  bool head_complete = false;  // the final response's head came whole
};

// The end that libcurl's `code` stands for. The errno of the last connection
// attempt or receive is read from `easy`: it tells a refusal from an
// unreachable network, and a reset from a body that broke off.
TransferEnd TransferEndOfCurlResult(CURL* easy, CURLcode code, ResponseSeen seen);

}  // namespace pindrel
