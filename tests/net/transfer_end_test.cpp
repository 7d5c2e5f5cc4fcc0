// CurlTransport::report_of: each way a transfer ends, on its own
// loopback case with shortened limits, read as a caller reads it (after the
// body, before the request is closed), with the final response's status.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/net/loopback_exchange.h"
#include "tests/support/black_hole_listener.h"
#include "tests/support/hostile_servers.h"

namespace pindrel {
namespace {

struct Ended {
  TransferEnd end = TransferEnd::kNotEnded;
  int status = -1;
  std::size_t body = 0;  // bytes read
  bool head = false;     // the final response's head came
};

// One GET through the transport's handles, the body read to its end, and
// what the transport says of the transfer before the request is closed.
Ended run_exchange(CurlTransport& t, const std::string& host, int port, const std::string& path) {
  Ended got;
  const auto root = t.OpenRoot(as_text("agent"), {});
  const auto connection = t.Connect(root, as_text(host), port);
  const auto request = t.OpenRequest(connection, as_text("GET"), as_text(path), 0);
  if (request == 0) return got;
  EXPECT_EQ(t.ReportOf(request).end, TransferEnd::kNotEnded) << "before the send";
  got.head = t.SendRequest(request, as_text("Accept: */*"), {});
  unsigned char buffer[1024];
  for (int n; (n = t.Read(request, buffer, sizeof buffer)) > 0;) got.body += static_cast<std::size_t>(n);
  const TransferReport report = t.ReportOf(request);
  got.end = report.end;
  got.status = report.status;
  EXPECT_EQ(t.ReportOf(request).end, got.end) << "asked twice";
  t.Close(request);
  EXPECT_EQ(t.ReportOf(request).end, TransferEnd::kNotEnded) << "after the close";
  t.Close(connection);
  t.Close(root);
  return got;
}

TEST_F(LoopbackExchange, EachTransferNamesHowItEnded) {
  server_.route("GET", "/ok", ScriptedResponse{200, {}, "hello"});
  server_.route("GET", "/missing", ScriptedResponse{404, {}, "gone"});
  BlackHoleListener hole;
  ASSERT_TRUE(hole.start());
  HostileServers h;
  ASSERT_TRUE(h.start());

  using Shorten = std::function<void(TransferLimits&)>;
  const Shorten as_is = [](TransferLimits&) {};
  const Shorten idle = [](TransferLimits& l) { l.idle_timeout = std::chrono::milliseconds(300); };
  struct Row {
    const char* what;
    std::string host;
    int port;
    std::string path;
    Shorten shorten;
    TransferEnd end;
    int status;  // of the final response; 0 without one
    bool head;
  };
  const std::string lo = "127.0.0.1";
  const std::vector<Row> rows = {
      {"a whole response", lo, server_.port(), "/ok", as_is, TransferEnd::kCompleted, 200, true},
      {"an error status is a whole response too", lo, server_.port(), "/missing", as_is, TransferEnd::kCompleted,
       404, true},
      {"a port bound and closed", lo, closed_port(), "/x", as_is, TransferEnd::kRefused, 0, false},
      // An over-long label fails in the local resolver, before any query is sent.
      {"a name that does not resolve", std::string(70, 'a') + ".invalid", 80, "/x", as_is, TransferEnd::kHostNotFound,
       0, false},
      {"a host that is not a plain name, never sent", "127.0.0.1?q=1", 80, "/x", as_is, TransferEnd::kHostNotFound, 0,
       false},
      {"a connection that never comes up", lo, hole.port(), "/x",
       [](TransferLimits& l) { l.connect_timeout = std::chrono::milliseconds(300); }, TransferEnd::kConnectTimeout,
       0, false},
      {"accepted, never answered", lo, h.mute.port(), "/x", idle, TransferEnd::kIdleTimeout, 0, false},
      {"silent in the middle of the body", lo, h.midway.port(), "/x", idle, TransferEnd::kIdleTimeout, 200, true},
      {"a byte every 40 ms", lo, h.trickle.port(), "/x",
       [](TransferLimits& l) { l.low_speed_window = std::chrono::milliseconds(300); }, TransferEnd::kLowSpeed, 200,
       true},
      {"redirections silent for 300 ms each", lo, h.chain.port(), "/x",
       [](TransferLimits& l) { l.deadline = std::chrono::milliseconds(700); }, TransferEnd::kDeadline, 0, false},
      {"a body without end", lo, h.endless.port(), "/x",
       [](TransferLimits& l) { l.max_body_bytes = 64 * 1024; }, TransferEnd::kBodyCap, 200, true},
      {"a length past the cap announced", lo, h.large.port(), "/x",
       [](TransferLimits& l) { l.max_body_bytes = 64 * 1024; }, TransferEnd::kBodyCap, 200, true},
      {"closed without a response", lo, h.closing.port(), "/x", as_is, TransferEnd::kNoResponse, 0, false},
      {"closed in the middle of the body", lo, h.cut_short.port(), "/x", as_is, TransferEnd::kCutShort, 200, true},
      {"more redirections than allowed", lo, h.loop.port(), "/x",
       [](TransferLimits& l) { l.max_redirects = 2; }, TransferEnd::kTooManyRedirects, 0, false},
      {"a path with a line break, never sent", lo, server_.port(), "/x\r\nX: 1", as_is, TransferEnd::kBadAddress, 0,
       false},
  };
  for (const Row& row : rows) {
    CurlTransportSettings settings = settings_;
    row.shorten(settings.limits);
    CurlTransport t(settings);
    const Ended got = run_exchange(t, row.host, row.port, row.path);
    EXPECT_EQ(got.end, row.end) << row.what << ": " << TransferEndName(got.end);
    EXPECT_EQ(got.status, row.status) << row.what;
    EXPECT_EQ(got.head, row.head) << row.what;
  }
}

// Nothing but a request that has run says anything: not a root or a
// connection handle, not a handle never given out.
TEST_F(LoopbackExchange, OnlyARequestThatRanHasAnEnd) {
  CurlTransport t = transport();
  const auto root = t.OpenRoot(as_text("agent"), {});
  const auto connection = t.Connect(root, as_text("127.0.0.1"), server_.port());
  const auto request = t.OpenRequest(connection, as_text("GET"), as_text("/"), 0);
  ASSERT_NE(request, 0u);
  for (const HttpTransport::Handle h : {HttpTransport::Handle{0}, root, connection, request, request + 100}) {
    const TransferReport report = t.ReportOf(h);
    EXPECT_EQ(report.end, TransferEnd::kNotEnded) << h;
    EXPECT_EQ(report.status, 0) << h;
    EXPECT_EQ(report.where, "") << h;
  }
}

}  // namespace
}  // namespace pindrel
