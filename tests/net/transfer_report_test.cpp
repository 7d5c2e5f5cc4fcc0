// What SendHttpRequest's report says of hostile and broken servers on
// loopback: how the exchange ended, at which host, with which status, and
// whether the body came whole.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/net/loopback_exchange.h"
#include "tools/loopback_server/hostile_handlers.h"

namespace pindrel {
namespace {

std::string host_of(const RawSocketServer& s) { return "127.0.0.1:" + std::to_string(s.port()); }

std::string redirect_to(const std::string& location) {
  return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n";
}

struct Reported {
  ByteArray body;
  HttpExchangeReport report;
};

Reported run_reported(const CurlTransportSettings& settings, const std::string& address) {
  CurlTransport t(settings);
  Reported got;
  got.body = SendHttpRequest(t, T(address), 0, {}, nullptr, nullptr, {}, nullptr, false, {}, {}, &got.report);
  return got;
}

TEST_F(LoopbackExchange, ReportNamesHowAndWhereTheExchangeEnded) {
  server_.route("GET", "/loop", ScriptedResponse{302, {{"Location", "/loop"}}, ""});
  const int refused_port = closed_port();
  RawSocketServer to_closed(RawSocketServer::reply(redirect_to("http://127.0.0.1:" + std::to_string(refused_port) + "/x")));
  RawSocketServer to_file(RawSocketServer::reply(redirect_to("file:///etc/passwd")));
  RawSocketServer to_gopher(RawSocketServer::reply(redirect_to("gopher://127.0.0.1:70/x")));
  RawSocketServer to_dict(RawSocketServer::reply(redirect_to("dict://127.0.0.1:2628/d:x")));
  RawSocketServer control_location(RawSocketServer::reply(redirect_to("/a\x01" "b")));
  RawSocketServer huge_head(RawSocketServer::reply("HTTP/1.1 200 OK\r\nX-Big: " + std::string(300'000, 'h') +
                                                   "\r\nContent-Length: 2\r\n\r\nok"));
  RawSocketServer negative_length(RawSocketServer::reply("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello"));
  RawSocketServer cut_short(RawSocketServer::reply("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\npart"));
  RawSocketServer broken_chunk(RawSocketServer::reply(
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\npart\r\nzz-not-a-size\r\n"));
  RawSocketServer reset([](RawConnection& c) {
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\npart");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    c.reset();
  });
  RawSocketServer closing([](RawConnection& c) { c.close(); });
  RawSocketServer midway([](RawConnection& c) {
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\npart");
    c.hold();
  });
  for (RawSocketServer* s : {&to_closed, &to_file, &to_gopher, &to_dict, &control_location, &huge_head,
                             &negative_length, &cut_short, &broken_chunk, &reset, &closing, &midway})
    ASSERT_TRUE(s->start());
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
  const std::vector<Row> rows = {
      {"a whole response", server_.base_url() + "/nothing-routed", as_is, TransferEnd::kCompleted, server, 404, ""},
      {"eleven redirections", server_.base_url() + "/loop", as_is, TransferEnd::kTooManyRedirects, server, 0, ""},
      {"redirected to a port where nothing listens", to_closed.base_url() + "/x", as_is, TransferEnd::kRefused,
       "127.0.0.1:" + std::to_string(refused_port), 0, ""},
      {"redirected to file:", to_file.base_url() + "/x", as_is, TransferEnd::kRefusedRedirect, host_of(to_file), 0,
       ""},
      {"redirected to gopher:", to_gopher.base_url() + "/x", as_is, TransferEnd::kRefusedRedirect, host_of(to_gopher),
       0, ""},
      {"redirected to dict:", to_dict.base_url() + "/x", as_is, TransferEnd::kRefusedRedirect, host_of(to_dict), 0,
       ""},
      {"a control byte in Location", control_location.base_url() + "/x", as_is, TransferEnd::kBadResponse,
       host_of(control_location), 0, ""},
      {"a head past libcurl's limit", huge_head.base_url() + "/x", as_is, TransferEnd::kBadResponse,
       host_of(huge_head), 0, ""},
      {"a negative Content-Length", negative_length.base_url() + "/x", as_is, TransferEnd::kBadResponse,
       host_of(negative_length), 0, ""},
      {"closed without a response", closing.base_url() + "/x", as_is, TransferEnd::kNoResponse, host_of(closing), 0,
       ""},
      {"fewer bytes than announced", cut_short.base_url() + "/x", as_is, TransferEnd::kCutShort, host_of(cut_short),
       200, "part"},
      {"a broken chunk", broken_chunk.base_url() + "/x", as_is, TransferEnd::kBrokenBody, host_of(broken_chunk), 200,
       "part"},
      {"reset in the middle of the body", reset.base_url() + "/x", as_is, TransferEnd::kReset, host_of(reset), 200,
       "part"},
      {"silent in the middle of the body", midway.base_url() + "/x",
       [](TransferLimits& l) { l.idle_timeout = std::chrono::milliseconds(300); }, TransferEnd::kIdleTimeout,
       host_of(midway), 200, "part"},
  };
  for (const Row& row : rows) {
    CurlTransportSettings settings = settings_;
    row.shorten(settings.limits);
    const Reported got = run_reported(settings, row.address);
    EXPECT_EQ(got.report.end, row.end) << row.what << ": " << TransferEndName(got.report.end);
    EXPECT_EQ(got.report.where, row.where) << row.what;
    EXPECT_EQ(got.report.status, row.status) << row.what;
    EXPECT_EQ(got.report.complete(), row.end == TransferEnd::kCompleted) << row.what;
    EXPECT_EQ(got.body, ByteArray(row.body)) << row.what;
  }
  EXPECT_EQ(server_.requests().size(), 1u + 11u) << "the first request and ten redirections to /loop";
}

// A path holding a control byte never goes out: the exchange ends before any
// request is sent, and says so.
TEST_F(LoopbackExchange, ReportNamesAnAddressThatIsNeverSent) {
  const std::string server = "127.0.0.1:" + std::to_string(server_.port());
  for (const char* control : {"\r", "\n", "\t", "\x7f"}) {
    const Reported got = run_reported(settings_, server_.base_url() + "/video/av1" + control + "x");
    EXPECT_EQ(got.report.end, TransferEnd::kBadAddress) << TransferEndName(got.report.end);
    EXPECT_EQ(got.report.where, server);
    EXPECT_EQ(got.report.status, 0);
    EXPECT_TRUE(got.body.empty());
  }
  const Reported port = run_reported(settings_, "http://127.0.0.1:70000/x");
  EXPECT_EQ(port.report.end, TransferEnd::kBadAddress);
  EXPECT_EQ(port.report.where, "127.0.0.1:70000");
  EXPECT_TRUE(server_.requests().empty());
}

// A redirection's body counts for the low-speed limit as any body does: one
// that drips in steadily for longer than a window is not cut, and neither is
// the same drip as the final response's body.
TEST_F(LoopbackExchange, RedirectionBodyCountsForTheLowSpeedLimit) {
  settings_.limits.low_speed_bytes = 64;
  settings_.limits.low_speed_window = std::chrono::milliseconds(500);
  server_.route("GET", "/landed", ScriptedResponse{200, {}, "landed"});
  RawSocketServer drip(DrippingRedirection(server_.base_url() + "/landed", 32, std::chrono::milliseconds(20), 75));
  ASSERT_TRUE(drip.start());
  const Reported got = run_reported(settings_, drip.base_url() + "/x");
  EXPECT_EQ(got.report.end, TransferEnd::kCompleted) << TransferEndName(got.report.end);
  EXPECT_EQ(got.body, ByteArray::from_view("landed"));
  EXPECT_EQ(got.report.where, "127.0.0.1:" + std::to_string(server_.port()));
}

// A redirection to https whose certificate fails names the TLS failure and
// the secure host, not the plain one that redirected.
TEST_F(LoopbackExchange, ReportNamesATlsFailureAfterARedirection) {
  const std::string dir = PINDREL_NET_TEST_DATA;
  httplib::SSLServer tls((dir + "/loopback_cert.pem").c_str(), (dir + "/loopback_key.pem").c_str());
  ASSERT_TRUE(tls.is_valid());
  tls.Get("/secret", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
  const int port = tls.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread thread([&tls] { tls.listen_after_bind(); });
  const bool up = wait_until([&tls] { return tls.is_running(); });
  server_.route("GET", "/up",
                ScriptedResponse{302, {{"Location", "https://127.0.0.1:" + std::to_string(port) + "/secret"}}, ""});
  const Reported got = up ? run_reported(settings_, server_.base_url() + "/up") : Reported{};
  tls.stop();
  thread.join();
  ASSERT_TRUE(up) << "the TLS server did not come up";
  EXPECT_EQ(got.report.end, TransferEnd::kTlsFailure) << TransferEndName(got.report.end);
  EXPECT_EQ(got.report.where, "127.0.0.1:" + std::to_string(port));
  EXPECT_TRUE(got.body.empty());
}

}  // namespace
}  // namespace pindrel
