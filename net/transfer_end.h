// How a transfer ended: the one vocabulary of this library for it, kept by
// CurlTransfer, handed out by the transport and by SendHttpRequest's report,
// and named in one table (transfer_end.cpp) with a short name for logs and
// tests and a cause line for people.
//
//   TransferEndName(TransferEnd::kIdleTimeout)        == "idle time-out"
//   DescribeTransferEnd(TransferEnd::kRefused, limits, "127.0.0.1:9")
//       == "connection refused by 127.0.0.1:9"
//
// A new way to end (a new limit, say) is one enumerator here and one row in
// the table.
#pragma once

#include <string>
#include <string_view>

#include "net/transfer_limits.h"

namespace pindrel {

enum class TransferEnd {
  kNotEnded,          // not started, or still running
  kCompleted,         // the response came whole
  kBadAddress,        // the address cannot be sent as it is; nothing went out
  kHostNotFound,      // the host name does not resolve (or is not a plain name)
  kRefused,           // the connection was refused: nothing listens there
  kClosedAddress,     // the address is closed to this transfer (its class);
                      // no connection was opened to it
  kUnreachable,       // the connection failed otherwise (no route, ...)
  kConnectTimeout,    // no connection within the connect time-out
  kTlsFailure,        // the TLS session did not come up (certificate, ...)
  kNoResponse,        // connected, then closed without a byte of a response
  kBadResponse,       // a response came that cannot be read (head over the
                      // limit, bad length, bad Location, ...)
  kTooManyRedirects,  // the chain of redirections ran past its limit
  kRefusedRedirect,   // redirected to a scheme that is not followed
  kIdleTimeout,       // connected, then nothing received or sent for the idle period
  kLowSpeed,          // too few bytes received in a low-speed window
  kDeadline,          // the exchange, redirections included, ran past its deadline
  kBodyCap,           // the body grew past the cap
  kCutShort,          // the connection closed before the announced body was in
  kBrokenBody,        // the body's chunked or content encoding broke off
  kReset,             // the peer reset the connection in the middle
  kCancelled,         // called off by the user (CancelWaitingTransfer)
  kOtherFailure,      // anything else the network library reports
};

// How one exchange ended and where, for a caller that tells the user why it
// gave nothing or gave a body cut short: `where` is "host:port" of the host
// it ended at (after a followed redirection, the one that failed), spelled as
// the address spelled it (the caller's bytes); `status` that of the final
// response, 0 without one.
struct TransferReport {
  TransferEnd end = TransferEnd::kNotEnded;
  std::string where;
  int status = 0;
  // The response came whole.
  bool Complete() const { return end == TransferEnd::kCompleted; }
};

// "idle time-out", "refused", ...: a short name for logs and test output.
const char* TransferEndName(TransferEnd end);

// The cause as a line for people: what happened, with the limit that ran out
// and `where` ("host:port", the one that failed).
std::string DescribeTransferEnd(TransferEnd end, const TransferLimits& limits, std::string_view where);

}  // namespace pindrel
