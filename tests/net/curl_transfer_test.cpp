// CurlTransfer on its own, driven as fetch_bytes drives it (a plain GET, the
// body counted through accept_body): each limit ends it on its own clock, the
// idle period included, and it names the host it ended at.
#include "net/curl_transfer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/black_hole_listener.h"
#include "tests/support/hostile_servers.h"

namespace pindrel {
namespace {

using namespace std::chrono_literals;

// The outcome of one transfer as get() reports it: how it ended and the host it ended at.
struct Ended {
  TransferEnd end = TransferEnd::kNotEnded;
  std::string where;
  std::size_t body = 0;
};

// libcurl write callback; returning fewer bytes than size * count makes libcurl abort the
// transfer, so a false from AcceptBody (the body cap reached) ends it rather than letting bytes
// pile up.
size_t count_body(char*, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<CurlTransfer*>(user);
  return transfer->AcceptBody(size * count) ? size * count : 0;
}

// Drives one transfer to its end with no body kept: the options are chained with &&, so the first
// that fails skips the rest, and Start and Step only run when all of them took.
Ended get(const std::string& url, const TransferLimits& limits) {
  CurlTransfer transfer(limits);
  CurlEasy& easy = transfer.Easy();
  Ended got;
  // Only http is allowed, both for the first URL and for any redirection FollowRedirections
  // follows.
  const bool configured = easy.Set(CURLOPT_URL, url.c_str()) && easy.Set(CURLOPT_PROTOCOLS_STR, "http") &&
                          transfer.FollowRedirections("http") && easy.Set(CURLOPT_WRITEFUNCTION, &count_body) &&
                          easy.Set(CURLOPT_WRITEDATA, &transfer);
  EXPECT_TRUE(configured) << url;
  if (configured && transfer.Start()) {
    // Step is called until it returns false; the transfer itself decides when it is over.
    while (transfer.Step()) {
    }
  }
  // Ended and Where are read even when configuration failed, so a bad row still reports what it
  // got.
  got.end = transfer.Ended();
  got.where = transfer.Where();
  return got;
}

// Every hostile server and the black hole run together for the whole table.
TEST(CurlTransfer, EachLimitEndsABareTransfer) {
  HostileServers h;
  ASSERT_TRUE(h.start());
  BlackHoleListener hole;
  ASSERT_TRUE(hole.start());
  using Shorten = std::function<void(TransferLimits&)>;
  struct Row {
    const char* what;
    const RawSocketServer* server;  // or the black hole
    Shorten shorten;
    TransferEnd end;
  };
  // Each row shortens one limit to well under a second and leaves the rest at their defaults, so
  // the end expected can only come from that limit.
  const std::vector<Row> rows = {
      {"accepted, never answered", &h.mute, [](TransferLimits& l) { l.idle_timeout = 300ms; },
       TransferEnd::kIdleTimeout},
      {"silent in the middle of the body", &h.midway, [](TransferLimits& l) { l.idle_timeout = 300ms; },
       TransferEnd::kIdleTimeout},
      {"a byte every 40 ms", &h.trickle, [](TransferLimits& l) { l.low_speed_window = 300ms; },
       TransferEnd::kLowSpeed},
      {"slow redirections", &h.chain, [](TransferLimits& l) { l.deadline = 700ms; }, TransferEnd::kDeadline},
      {"a body without end", &h.endless, [](TransferLimits& l) { l.max_body_bytes = 64 * 1024; },
       TransferEnd::kBodyCap},
      {"a connection that never comes up", nullptr, [](TransferLimits& l) { l.connect_timeout = 300ms; },
       TransferEnd::kConnectTimeout},
  };
  for (const Row& row : rows) {
    TransferLimits limits;
    row.shorten(limits);
    // A null server stands for the black-hole listener, reached by its port on 127.0.0.1.
    const std::string host =
        row.server ? HostileServers::host(*row.server) : "127.0.0.1:" + std::to_string(hole.port());
    const Ended got = get("http://" + host + "/x", limits);
    EXPECT_EQ(got.end, row.end) << row.what << ": " << TransferEndName(got.end);
    // Where must be the same host:port text the URL was built from.
    EXPECT_EQ(got.where, host) << row.what;
  }
}

}  // namespace
}  // namespace pindrel
