// What SendHttpRequest's report says of hostile and broken servers on
// loopback: how the exchange ended, at which host, with which status, and
// whether the body came whole.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/net/loopback_exchange.h"
#include "tests/net/loopback_tls_server.h"
#include "tests/support/hostile_servers.h"
#include "tools/loopback_server/hostile_handlers.h"

namespace pindrel {
namespace {

// Binds HostileServers::host so each row can state the expected `where` for a hostile server.
const auto host_of = HostileServers::host;

struct Reported {
  ByteArray body;
  TransferReport report;
};

// A fresh CurlTransport is built from the given settings on every call, so one row's shortened
// limits apply to that row alone.
Reported run_reported(const CurlTransportSettings& settings, const std::string& address) {
  CurlTransport t(settings);
  Reported got;
  // Only the address and the report pointer are set. The report is filled through that last
  // out-pointer, and the body is the return value.
  got.body = SendHttpRequest(t, as_text(address), 0, {}, nullptr, nullptr, {}, nullptr, false, {}, {}, &got.report);
  return got;
}

TEST_F(LoopbackExchange, ReportNamesHowAndWhereTheExchangeEnded) {
  HostileServers h;
  ASSERT_TRUE(h.start());
  const std::string server = "127.0.0.1:" + std::to_string(server_.port());

  using Shorten = std::function<void(TransferLimits&)>;
  const Shorten as_is = [](TransferLimits&) {};
  struct Row {
    const char* what;
    std::string address;
    Shorten shorten;
    TransferEnd end;
    std::string where;
    int status;
    std::string body;
  };
  // This is the partial body the hostile servers send before failing. Rows that break mid-body
  // expect it returned as the body, with status 200 from the head that came.
  const std::string part = HostileServers::kPart;
  // The first row shows that an unrouted path still completes, with status 404.
  const std::vector<Row> rows = {
      {"a whole response", server_.base_url() + "/nothing-routed", as_is, TransferEnd::kCompleted, server, 404, ""},
      {"eleven redirections", h.loop.base_url() + "/x", as_is, TransferEnd::kTooManyRedirects, host_of(h.loop), 0, ""},
      {"redirected to a port where nothing listens", h.to_refused.base_url() + "/x", as_is, TransferEnd::kRefused,
       "127.0.0.1:" + std::to_string(h.refused_port), 0, ""},
      {"redirected to file:", h.to_file.base_url() + "/x", as_is, TransferEnd::kRefusedRedirect, host_of(h.to_file),
       0, ""},
      {"redirected to gopher:", h.to_gopher.base_url() + "/x", as_is, TransferEnd::kRefusedRedirect,
       host_of(h.to_gopher), 0, ""},
      {"redirected to dict:", h.to_dict.base_url() + "/x", as_is, TransferEnd::kRefusedRedirect, host_of(h.to_dict),
       0, ""},
      {"a control byte in Location", h.control_location.base_url() + "/x", as_is, TransferEnd::kBadResponse,
       host_of(h.control_location), 0, ""},
      {"a head past libcurl's limit", h.huge_head.base_url() + "/x", as_is, TransferEnd::kBadResponse,
       host_of(h.huge_head), 0, ""},
      {"a negative Content-Length", h.negative_length.base_url() + "/x", as_is, TransferEnd::kBadResponse,
       host_of(h.negative_length), 0, ""},
      {"closed without a response", h.closing.base_url() + "/x", as_is, TransferEnd::kNoResponse, host_of(h.closing),
       0, ""},
      {"fewer bytes than announced", h.cut_short.base_url() + "/x", as_is, TransferEnd::kCutShort,
       host_of(h.cut_short), 200, part},
      {"a broken chunk", h.broken_chunk.base_url() + "/x", as_is, TransferEnd::kBrokenBody, host_of(h.broken_chunk),
       200, part},
      {"reset in the middle of the body", h.reset.base_url() + "/x", as_is, TransferEnd::kReset, host_of(h.reset), 200,
       part},
      {"silent in the middle of the body", h.midway.base_url() + "/x",
       [](TransferLimits& l) { l.idle_timeout = std::chrono::milliseconds(300); }, TransferEnd::kIdleTimeout,
       host_of(h.midway), 200, part},
  };
  for (const Row& row : rows) {
    // Each row copies the fixture settings, so a shortened limit never leaks into later rows.
    CurlTransportSettings settings = settings_;
    row.shorten(settings.limits);
    const Reported got = run_reported(settings, row.address);
    EXPECT_EQ(got.report.end, row.end) << row.what << ": " << TransferEndName(got.report.end);
    EXPECT_EQ(got.report.where, row.where) << row.what;
    EXPECT_EQ(got.report.status, row.status) << row.what;
    // Complete() must be true exactly when the end is kCompleted, whatever the status.
    EXPECT_EQ(got.report.Complete(), row.end == TransferEnd::kCompleted) << row.what;
    EXPECT_EQ(got.body, ByteArray(row.body)) << row.what;
  }
  // The loop server is stopped before its requests are read, so the count is final. Eleven
  // requests mean ten redirections were followed before the transfer gave up.
  h.loop.stop();
  EXPECT_EQ(h.loop.requests().size(), 1u + 10u) << "the first request and ten redirections";
}

// A path holding a control byte never goes out: the exchange ends before any
// request is sent, and says so.
TEST_F(LoopbackExchange, ReportNamesAnAddressThatIsNeverSent) {
  const std::string server = "127.0.0.1:" + std::to_string(server_.port());
  // The control bytes checked are carriage return, line feed, tab and DEL, each placed inside an
  // otherwise valid path.
  for (const char* control : {"\r", "\n", "\t", "\x7f"}) {
    const Reported got = run_reported(settings_, server_.base_url() + "/video/av1" + control + "x");
    EXPECT_EQ(got.report.end, TransferEnd::kBadAddress) << TransferEndName(got.report.end);
    EXPECT_EQ(got.report.where, server);
    EXPECT_EQ(got.report.status, 0);
    EXPECT_TRUE(got.body.empty());
  }
  // Port 70000 is above 65535 and is also refused before sending. `where` keeps the number as it
  // was written.
  const Reported port = run_reported(settings_, "http://127.0.0.1:70000/x");
  EXPECT_EQ(port.report.end, TransferEnd::kBadAddress);
  EXPECT_EQ(port.report.where, "127.0.0.1:70000");
  // An empty request log shows that none of the five addresses above reached the server.
  EXPECT_TRUE(server_.requests().empty());
}

// A redirection's body counts for the low-speed limit as any body does: one
// that drips in steadily for longer than a window is not cut, and neither is
// the same drip as the final response's body.
TEST_F(LoopbackExchange, RedirectionBodyCountsForTheLowSpeedLimit) {
  // The window and threshold are lowered so the drip spans more than one window under test.
  settings_.limits.low_speed_bytes = 64;
  settings_.limits.low_speed_window = std::chrono::milliseconds(500);
  server_.route("GET", "/landed", ScriptedResponse{200, {}, "landed"});
  RawSocketServer drip(
      dripping_redirection(server_.base_url() + "/landed", 32, std::chrono::milliseconds(20), 75));
  ASSERT_TRUE(drip.start());
  const Reported got = run_reported(settings_, drip.base_url() + "/x");
  EXPECT_EQ(got.report.end, TransferEnd::kCompleted) << TransferEndName(got.report.end);
  EXPECT_EQ(got.body, ByteArray::from_view("landed"));
  // `where` names the server that gave the final response, not the redirecting one.
  EXPECT_EQ(got.report.where, "127.0.0.1:" + std::to_string(server_.port()));
}

// A redirection to https whose certificate fails names the TLS failure and
// the secure host, not the plain one that redirected.
TEST_F(LoopbackExchange, ReportNamesATlsFailureAfterARedirection) {
  LoopbackTlsServer tls;
  ASSERT_TRUE(tls.up()) << "the TLS server did not come up";
  server_.route("GET", "/up", ScriptedResponse{302, {{"Location", tls.url("/secret")}}, ""});
  const Reported got = run_reported(settings_, server_.base_url() + "/up");
  EXPECT_EQ(got.report.end, TransferEnd::kTlsFailure) << TransferEndName(got.report.end);
  // `where` is the TLS server's host, reached by the redirection, and not the plain server that
  // sent the 302.
  EXPECT_EQ(got.report.where, tls.host());
  EXPECT_TRUE(got.body.empty());
}

}  // namespace
}  // namespace pindrel
