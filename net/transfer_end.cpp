// The table of transfer ends: see transfer_end.h.
#include "net/transfer_end.h"

#include <cstdio>
#include <iterator>

namespace pindrel {
namespace {

// 30000 ms -> "30 s", 500 ms -> "0.5 s".
std::string SecondsText(std::chrono::milliseconds ms) {
  // Large enough for any %g output plus the unit; %g keeps six significant digits, so 1234567 ms
  // gives "1234.57 s".
  char text[32];
  std::snprintf(text, sizeof text, "%g s", static_cast<double>(ms.count()) / 1000);
  return text;
}

// One line of the table: the end it names, its short log name, and the function that builds its
// cause line for people.
struct Row {
  TransferEnd end;
  const char* name;
  // Whether a body cut short by this end is still worth its bytes.
  bool keeps_partial_body;
  // A plain function pointer, which the captureless lambdas of kRows convert to, so the table can
  // be constexpr; it gets the limits to quote and `where` as a string.
  std::string (*describe)(const TransferLimits& limits, const std::string& at);
};

using L = const TransferLimits&;
using S = const std::string&;

// Rows are found by a linear search, so they need not follow the enumerators' order. An enumerator
// left out gets "?" as name and cause and keeps no partial body, and of two rows for one end the
// first wins. Only the idle, low-speed, deadline, cut-short, broken-body and reset ends keep a
// partial body; the body cap does not.
constexpr Row kRows[] = {
    {TransferEnd::kNotEnded, "not ended", false, [](L, S at) { return "the exchange with " + at + " has not ended"; }},
    {TransferEnd::kCompleted, "completed", false, [](L, S at) { return "completed by " + at; }},
    {TransferEnd::kBadAddress, "bad address", false,
     [](L, S at) { return "the address cannot be used: " + at; }},
    {TransferEnd::kHostNotFound, "host not found", false, [](L, S at) { return "host not found: " + at; }},
    {TransferEnd::kRefused, "refused", false, [](L, S at) { return "connection refused by " + at; }},
    {TransferEnd::kClosedAddress, "closed address", false,
     [](L, S at) { return "the address of " + at + " is closed to this exchange"; }},
    {TransferEnd::kUnreachable, "unreachable", false, [](L, S at) { return "could not connect to " + at; }},
    {TransferEnd::kConnectTimeout, "connect time-out", false, [](L, S at) { return "time-out connecting to " + at; }},
    {TransferEnd::kTlsFailure, "TLS failure", false,
     [](L, S at) { return "no secure connection to " + at + " (certificate or TLS failure)"; }},
    {TransferEnd::kNoResponse, "no response", false, [](L, S at) { return "no response from " + at; }},
    {TransferEnd::kBadResponse, "bad response", false,
     [](L, S at) { return "a response that cannot be read from " + at; }},
    {TransferEnd::kTooManyRedirects, "too many redirections", false,
     [](L l, S at) { return "more than " + std::to_string(l.max_redirects) + " redirections, the last from " + at; }},
    {TransferEnd::kRefusedRedirect, "refused redirection", false,
     [](L, S at) { return "redirection to a scheme other than http or https from " + at; }},
    {TransferEnd::kIdleTimeout, "idle time-out", true, [](L, S at) { return "time-out waiting for " + at; }},
    {TransferEnd::kLowSpeed, "low-speed limit", true,
     [](L l, S at) {
       // With low_speed_bytes 1000 and a window of 30000 ms this reads "too slow: fewer than 1000
       // bytes in 30 s from host:port".
       return "too slow: fewer than " + std::to_string(l.low_speed_bytes) + " bytes in " +
              SecondsText(l.low_speed_window) + " from " + at;
     }},
    {TransferEnd::kDeadline, "deadline", true,
     [](L l, S at) { return "deadline of " + SecondsText(l.deadline) + " passed waiting for " + at; }},
    {TransferEnd::kBodyCap, "body cap", false,
     [](L l, S at) { return "page larger than " + std::to_string(l.max_body_bytes) + " bytes from " + at; }},
    {TransferEnd::kCutShort, "cut short", true,
     [](L, S at) { return "the connection to " + at + " closed before the whole page came"; }},
    {TransferEnd::kBrokenBody, "broken body", true, [](L, S at) { return "the page from " + at + " broke off"; }},
    {TransferEnd::kReset, "reset", true, [](L, S at) { return "connection reset by " + at; }},
    {TransferEnd::kCancelled, "cancelled", false, [](L, S at) { return "cancelled waiting for " + at; }},
    {TransferEnd::kOtherFailure, "other failure", false, [](L, S at) { return "the exchange with " + at + " failed"; }},
};

// Null for a value with no row, such as an integer cast to TransferEnd that the table does not
// list; each caller below tests for that.
const Row* RowOf(TransferEnd end) {
  for (const Row& row : kRows)
    if (row.end == end) return &row;
  return nullptr;
}

}  // namespace

const char* TransferEndName(TransferEnd end) {
  const Row* row = RowOf(end);
  return row ? row->name : "?";
}

std::string DescribeTransferEnd(TransferEnd end, const TransferLimits& limits, std::string_view where) {
  const Row* row = RowOf(end);
  // The view is copied into a std::string because the row functions take one.
  return row ? row->describe(limits, std::string(where)) : "?";
}

bool TransferEndKeepsPartialBody(TransferEnd end) {
  const Row* row = RowOf(end);
  // An end without a row counts as not keeping its bytes.
  return row != nullptr && row->keeps_partial_body;
}

}  // namespace pindrel
