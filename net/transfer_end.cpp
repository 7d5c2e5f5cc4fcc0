// The table of transfer ends: see transfer_end.h.
#include "net/transfer_end.h"

#include <cstdio>
#include <iterator>

namespace pindrel {
namespace {

// 30000 ms -> "30 s", 500 ms -> "0.5 s".
std::string SecondsText(std::chrono::milliseconds ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", static_cast<double>(ms.count()) / 1000);
  return text;
}

struct Row {
  TransferEnd end;
  const char* name;
  std::string (*describe)(const TransferLimits& limits, const std::string& at);
};

using L = const TransferLimits&;
using S = const std::string&;

constexpr Row kRows[] = {
    {TransferEnd::kNotEnded, "not ended", [](L, S at) { return "the exchange with " + at + " has not ended"; }},
    {TransferEnd::kCompleted, "completed", [](L, S at) { return "completed by " + at; }},
    {TransferEnd::kBadAddress, "bad address",
     [](L, S at) { return "the address cannot be used: " + at; }},
    {TransferEnd::kHostNotFound, "host not found", [](L, S at) { return "host not found: " + at; }},
    {TransferEnd::kRefused, "refused", [](L, S at) { return "connection refused by " + at; }},
    {TransferEnd::kClosedAddress, "closed address",
     [](L, S at) { return "the address of " + at + " is closed to this exchange"; }},
    {TransferEnd::kUnreachable, "unreachable", [](L, S at) { return "could not connect to " + at; }},
    {TransferEnd::kConnectTimeout, "connect time-out", [](L, S at) { return "time-out connecting to " + at; }},
    {TransferEnd::kTlsFailure, "TLS failure",
     [](L, S at) { return "no secure connection to " + at + " (certificate or TLS failure)"; }},
    {TransferEnd::kNoResponse, "no response", [](L, S at) { return "no response from " + at; }},
    {TransferEnd::kBadResponse, "bad response",
     [](L, S at) { return "a response that cannot be read from " + at; }},
    {TransferEnd::kTooManyRedirects, "too many redirections",
     [](L l, S at) { return "more than " + std::to_string(l.max_redirects) + " redirections, the last from " + at; }},
    {TransferEnd::kRefusedRedirect, "refused redirection",
     [](L, S at) { return "redirection to a scheme other than http or https from " + at; }},
    {TransferEnd::kIdleTimeout, "idle time-out", [](L, S at) { return "time-out waiting for " + at; }},
    {TransferEnd::kLowSpeed, "low-speed limit",
     [](L l, S at) {
       return "too slow: fewer than " + std::to_string(l.low_speed_bytes) + " bytes in " +
              SecondsText(l.low_speed_window) + " from " + at;
     }},
    {TransferEnd::kDeadline, "deadline",
     [](L l, S at) { return "deadline of " + SecondsText(l.deadline) + " passed waiting for " + at; }},
    {TransferEnd::kBodyCap, "body cap",
     [](L l, S at) { return "page larger than " + std::to_string(l.max_body_bytes) + " bytes from " + at; }},
    {TransferEnd::kCutShort, "cut short",
     [](L, S at) { return "the connection to " + at + " closed before the whole page came"; }},
    {TransferEnd::kBrokenBody, "broken body", [](L, S at) { return "the page from " + at + " broke off"; }},
    {TransferEnd::kReset, "reset", [](L, S at) { return "connection reset by " + at; }},
    {TransferEnd::kCancelled, "cancelled", [](L, S at) { return "cancelled waiting for " + at; }},
    {TransferEnd::kOtherFailure, "other failure", [](L, S at) { return "the exchange with " + at + " failed"; }},
};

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
  return row ? row->describe(limits, std::string(where)) : "?";
}

}  // namespace pindrel
