// TransferEndOfCurlResult: see curl_result.h.
#include "net/curl_result.h"

#include <cerrno>

namespace pindrel {

// The only time-out libcurl runs is the connect time-out; CURLE_COULDNT_CONNECT
// covers every failed connect(), and only the errno of the last attempt tells
// a refusal from, say, an unreachable network. A response whose head came and
// that libcurl could not read further is a bad response, whatever libcurl
// calls it.
TransferEnd TransferEndOfCurlResult(CURL* easy, CURLcode code, ResponseSeen seen) {
  long os_error = 0;
  if (easy == nullptr || curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_error) != CURLE_OK)
    os_error = 0;
  switch (code) {
    case CURLE_OK: return TransferEnd::kCompleted;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return TransferEnd::kHostNotFound;
    case CURLE_COULDNT_CONNECT:
      return os_error == ECONNREFUSED ? TransferEnd::kRefused : TransferEnd::kUnreachable;
    case CURLE_OPERATION_TIMEDOUT: return TransferEnd::kConnectTimeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE: return TransferEnd::kTlsFailure;
    case CURLE_GOT_NOTHING: return TransferEnd::kNoResponse;
    case CURLE_TOO_MANY_REDIRECTS: return TransferEnd::kTooManyRedirects;
    // Refused before a request went out, or a redirection to a scheme that
    // is not followed.
    case CURLE_UNSUPPORTED_PROTOCOL:
      return seen.answered ? TransferEnd::kRefusedRedirect : TransferEnd::kBadAddress;
    case CURLE_URL_MALFORMAT: return seen.answered ? TransferEnd::kBadResponse : TransferEnd::kBadAddress;
    case CURLE_PARTIAL_FILE: return TransferEnd::kCutShort;
    case CURLE_BAD_CONTENT_ENCODING: return TransferEnd::kBrokenBody;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
      if (os_error == ECONNRESET || os_error == EPIPE) return TransferEnd::kReset;
      // A chunked body that broke off is a receive error without an errno.
      if (seen.head_complete) return TransferEnd::kBrokenBody;
      return seen.answered ? TransferEnd::kBadResponse : TransferEnd::kOtherFailure;
    case CURLE_WRITE_ERROR: return TransferEnd::kOtherFailure;
    default: return seen.answered ? TransferEnd::kBadResponse : TransferEnd::kOtherFailure;
  }
}

}  // namespace pindrel
