// The loopback servers themselves: what LoopbackServer records of a request
// sent byte for byte over a plain socket, how it routes, and the raw server's
// recording and replies.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/loopback.h"
#include "tools/loopback_server/http_fields.h"
#include "tools/loopback_server/loopback_server.h"
#include "tools/loopback_server/raw_socket_server.h"

namespace pindrel {
namespace {

// Sends `bytes` to 127.0.0.1:port and reads until the peer closes or `until`
// has arrived `times` times.
std::string exchange(int port, const std::string& bytes, const std::string& until = "", int times = 1) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(s);
    // The failure comes back as the reply text, so a comparison fails with a readable message
    // instead of the test stopping.
    return "connect failed";
  }
  ::send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  std::string got;
  char buf[4096];
  for (;;) {
    // Reading stops as soon as `until` has appeared `times` times in everything received so far.
    // This matters on keep-alive connections, where the server never closes. Searching again from
    // p + 1 also counts overlapping matches. With "HTTP/1.1 200" and 2, it waits for both
    // responses.
    if (!until.empty()) {
      int seen = 0;
      for (std::size_t p = got.find(until); p != std::string::npos; p = got.find(until, p + 1)) ++seen;
      if (seen >= times) break;
    }
    pollfd p{s, POLLIN, 0};
    // After 5 seconds with nothing to read the exchange ends, so a silent server cannot hang the
    // test.
    if (::poll(&p, 1, 5000) <= 0) break;
    ssize_t n = ::recv(s, buf, sizeof buf, 0);
    // 0 means the peer closed in an orderly way; a negative value means an error such as a reset.
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  ::close(s);
  return got;
}

TEST(LoopbackServer, RecordsLinesInTheirOrderAndSpelling) {
  LoopbackServer s;
  s.route("POST", "/a", [](const RecordedRequest& r) { return ScriptedResponse{201, {}, "got " + r.body}; });
  ASSERT_TRUE(s.start());
  // The header lines differ in case and spacing ("ALPHA:2" has no space), and the body holds a
  // zero byte, so the body can only be recorded whole if it is read by Content-Length.
  const std::string request =
      "POST /a?k=v HTTP/1.1\r\nzeta: 1\r\nHost: x\r\nALPHA:2\r\nContent-Length: 5\r\n"
      "Connection: close\r\n\r\n" + std::string("ab\0cd", 5);
  // The test waits for the reply body rather than for the close.
  const std::string reply = exchange(s.port(), request, "got ab");
  // The server supplies the reason phrase for 201 by itself.
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 201 Created\r\n")) << reply;
  const auto all = s.requests();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].request_line, "POST /a?k=v HTTP/1.1");
  EXPECT_EQ(all[0].header_lines,
            (std::vector<std::string>{"zeta: 1", "Host: x", "ALPHA:2", "Content-Length: 5", "Connection: close"}));
  EXPECT_EQ(all[0].body, std::string("ab\0cd", 5));
  EXPECT_EQ(all[0].method, "POST");
  // The target keeps the query; the path drops it.
  EXPECT_EQ(all[0].target, "/a?k=v");
  EXPECT_EQ(all[0].path, "/a");
  // Header lookup ignores case and trims the value, and a missing header gives an empty string.
  EXPECT_EQ(all[0].header("alpha"), "2");
  EXPECT_EQ(all[0].header_count("ZETA"), 1);
  EXPECT_EQ(all[0].header("missing"), "");
}

TEST(LoopbackServer, KeepsRequestsOfOneConnectionApart) {
  LoopbackServer s;
  s.route("GET", "/1", ScriptedResponse{200, {}, "one"});
  s.route("POST", "/2", ScriptedResponse{200, {}, "two"});
  ASSERT_TRUE(s.start());
  // Two pipelined requests arrive in one send. The second's Content-Length marks where its body
  // ends, and the client waits for two status lines because neither request asks to close.
  exchange(s.port(),
           "GET /1 HTTP/1.1\r\nA: 1\r\n\r\nPOST /2 HTTP/1.1\r\nB: 2\r\nContent-Length: 3\r\n\r\nxyz",
           "HTTP/1.1 200", 2);
  const auto all = s.requests();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].request_line, "GET /1 HTTP/1.1");
  EXPECT_EQ(all[0].header_lines, std::vector<std::string>{"A: 1"});
  EXPECT_EQ(all[1].request_line, "POST /2 HTTP/1.1");
  EXPECT_EQ(all[1].header_lines, (std::vector<std::string>{"B: 2", "Content-Length: 3"}));
  EXPECT_EQ(all[1].body, "xyz");
}

TEST(LoopbackServer, RecordsTheBodyOfAGet) {
  LoopbackServer s;
  s.route("GET", "/g", [](const RecordedRequest& r) { return ScriptedResponse{200, {}, "saw " + r.body}; });
  ASSERT_TRUE(s.start());
  // If the GET's 3-byte body were not consumed, "abcGET" would corrupt the next request line.
  const std::string reply =
      exchange(s.port(), "GET /g HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcGET /g HTTP/1.1\r\n\r\n", "saw", 2);
  EXPECT_NE(reply.find("saw abc"), std::string::npos) << reply;
  const auto all = s.requests();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].body, "abc");
  EXPECT_EQ(all[1].request_line, "GET /g HTTP/1.1");
  EXPECT_EQ(all[1].body, "");
}

TEST(LoopbackServer, RecordsLargeFormBodies) {
  LoopbackServer s;
  s.route("POST", "/f", [](const RecordedRequest& r) { return ScriptedResponse{200, {}, std::to_string(r.body.size())}; });
  ASSERT_TRUE(s.start());
  // 100000 bytes is far more than one read of the socket delivers, so the body must be put
  // together across many reads.
  const std::string body(100000, 'k');
  const std::string reply = exchange(s.port(),
                                     "POST /f HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                     "Content-Length: 100000\r\nConnection: close\r\n\r\n" + body);
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << reply;
  EXPECT_TRUE(reply.ends_with("\r\n\r\n100000")) << reply;
  ASSERT_EQ(s.requests().size(), 1u);
  EXPECT_EQ(s.requests()[0].body, body);
}

TEST(LoopbackServer, RoutesByMethodAndPathElseFallback) {
  LoopbackServer s;
  s.route("GET", "/p", ScriptedResponse{200, {{"X-Route", "p"}, {"Content-Type", "text/plain"}}, "p"});
  ASSERT_TRUE(s.start());
  // "/p?q" reaches the "/p" route: routing uses the path, not the target.
  const std::string routed = exchange(s.port(), "GET /p?q HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_NE(routed.find("X-Route: p\r\n"), std::string::npos) << routed;
  EXPECT_NE(routed.find("Content-Type: text/plain\r\n"), std::string::npos) << routed;
  // The same path under another method, with no fallback set yet, gets a 404.
  EXPECT_TRUE(exchange(s.port(), "POST /p HTTP/1.1\r\nConnection: close\r\nContent-Length: 0\r\n\r\n")
                  .starts_with("HTTP/1.1 404"));
  s.set_fallback([](const RecordedRequest& r) { return ScriptedResponse{200, {}, "fallback " + r.target}; });
  // The fallback receives the target as written, whether in absolute form or as the authority of a
  // CONNECT.
  EXPECT_NE(exchange(s.port(), "GET http://elsewhere/z HTTP/1.1\r\nConnection: close\r\n\r\n")
                .find("fallback http://elsewhere/z"),
            std::string::npos);
  EXPECT_NE(exchange(s.port(), "CONNECT h:443 HTTP/1.1\r\nHost: h:443\r\n\r\n", "fallback h:443")
                .find("fallback h:443"),
            std::string::npos);
  const auto all = s.requests();
  // All four requests are recorded, including the one answered with 404.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[3].request_line, "CONNECT h:443 HTTP/1.1");
}

TEST(LoopbackServer, StartsOnAGivenPortAndAgainAfterStop) {
  LoopbackServer first;
  ASSERT_TRUE(first.start());
  const int port = first.port();
  first.stop();
  // stop resets port() to 0.
  EXPECT_EQ(first.port(), 0);
  LoopbackServer second;
  second.route("GET", "/", ScriptedResponse{200, {}, "fixed"});
  ASSERT_TRUE(second.start(port));
  EXPECT_EQ(second.port(), port);
  EXPECT_EQ(second.base_url(), "http://127.0.0.1:" + std::to_string(port));
  EXPECT_NE(exchange(port, "GET / HTTP/1.1\r\nConnection: close\r\n\r\n").find("fixed"), std::string::npos);
  // The port is taken now.
  LoopbackServer third;
  // A second server refuses a port while another one is listening on it.
  EXPECT_FALSE(third.start(port));
}

TEST(LoopbackServer, ARangeRequestGetsExactlyTheRoutesResponse) {
  LoopbackServer s;
  s.route("GET", "/whole", ScriptedResponse{200, {}, "0123456789"});
  s.route("GET", "/part", ScriptedResponse{206, {{"Content-Range", "bytes 2-9/10"}}, "23456789"});
  ASSERT_TRUE(s.start());
  const struct {
    const char* path;
    std::string status_line;
    std::string body;
  } rows[] = {
      // A route that ignores ranges: the whole body under its 200.
      {"/whole", "HTTP/1.1 200 OK\r\n", "\r\n\r\n0123456789"},
      // A route that answers the range: its own body, not cut again.
      {"/part", "HTTP/1.1 206 Partial Content\r\n", "\r\n\r\n23456789"},
  };
  for (const auto& row : rows) {
    const std::string got = exchange(
        s.port(), std::string("GET ") + row.path + " HTTP/1.1\r\nHost: x\r\nRange: bytes=2-\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(got.substr(0, row.status_line.size()), row.status_line) << row.path;
    // The end of the reply is compared with the blank line plus the expected body. A reply shorter
    // than that is compared whole.
    EXPECT_EQ(got.size() >= row.body.size() ? got.substr(got.size() - row.body.size()) : got, row.body) << row.path;
    const std::size_t first = got.find("Content-Range");
    // The expression counts Content-Range headers as 0, 1 or 2 or more. /whole has none and /part
    // has only its own, so the server never applies Range itself.
    EXPECT_EQ(first == std::string::npos ? 0 : (got.find("Content-Range", first + 1) == std::string::npos ? 1 : 2),
              row.path == std::string("/part") ? 1 : 0)
        << got;
  }
}

TEST(RawSocketServer, RecordsTheRequestAndSendsTheScriptedBytes) {
  RawSocketServer s(RawSocketServer::reply("any bytes\r\n"));
  ASSERT_TRUE(s.start());
  const std::string request = "PUT /r HTTP/1.1\r\nContent-Length: 4\r\n\r\nbody";
  // reply() sends the scripted bytes with no HTTP framing. exchange reads until the server closes,
  // because no `until` is given.
  EXPECT_EQ(exchange(s.port(), request), "any bytes\r\n");
  s.stop();
  ASSERT_EQ(s.requests().size(), 1u);
  // The raw recording is the request byte for byte, body included.
  EXPECT_EQ(s.requests()[0], request);
}

TEST(RawSocketServer, StopEndsAHeldConnection) {
  RawSocketServer s([](RawConnection& c) {
    c.send("partial");
    c.hold();
  });
  ASSERT_TRUE(s.start());
  std::thread client([port = s.port()] { exchange(port, "GET / HTTP/1.1\r\n\r\n"); });
  // Waiting for the recorded request makes sure the handler has reached hold() before stop runs.
  const bool held = wait_until([&s] { return !s.requests().empty(); });
  s.stop();  // returns although the client is still waiting
  // The client's exchange ends when stop closes the held connection, or at worst after its
  // 5-second poll.
  client.join();
  ASSERT_TRUE(held);
  EXPECT_EQ(s.requests().size(), 1u);
}

// The one reader of Content-Length and of port numbers: digits only, the
// whole text, no overflow, no sign.
TEST(HttpFields, NumbersAreReadWholeAndChecked) {
  struct LengthRow {
    const char* value;
    std::optional<std::uint64_t> want;
  } lengths[] = {
      {"0", 0}, {"42", 42}, {" 42\t", 42}, {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt}, {"-1", std::nullopt}, {"+1", std::nullopt},
      {"4 2", std::nullopt}, {"42x", std::nullopt}, {"", std::nullopt}, {"0x10", std::nullopt},
  };
  for (const LengthRow& r : lengths)
    EXPECT_EQ(parse_content_length(r.value), r.want) << "'" << r.value << "'";

  // The header name is matched without regard to case.
  EXPECT_EQ(content_length_of_head("POST / HTTP/1.1\r\nHost: h\r\ncontent-LENGTH: 12"), 12u);
  // A Content-Length that cannot be read counts as 0.
  EXPECT_EQ(content_length_of_head("POST / HTTP/1.1\r\nContent-Length: -5"), 0u)
      << "a length that cannot be read";
  // Only the exact field name counts, so "X-Content-Length" is not read.
  EXPECT_EQ(content_length_of_head("GET / HTTP/1.1\r\nX-Content-Length: 7"), 0u);

  struct PortRow {
    const char* text;
    int lowest;
    int highest;
    std::optional<int> want;
  } ports[] = {
      {"8080", 0, 65535, 8080}, {"0", 0, 65535, 0},   {"65535", 0, 65535, 65535}, {"65536", 0, 65535, std::nullopt},
      {"-1", 0, 65535, std::nullopt}, {"80x", 0, 65535, std::nullopt}, {"", 0, 65535, std::nullopt},
      {"99999999999", 0, 65535, std::nullopt}, {" 80", 0, 65535, std::nullopt}, {"0", 1, 65531, std::nullopt},
      {"65532", 1, 65531, std::nullopt},
  };
  for (const PortRow& r : ports)
    EXPECT_EQ(parse_port(r.text, r.lowest, r.highest), r.want) << "'" << r.text << "'";
}

// The raw server reads a request body of the announced length, and no more
// than the head when the length cannot be read: it answers at once rather
// than wait for bytes that were never announced.
TEST(RawSocketServer, ReadsTheBodyTheHeadAnnounces) {
  RawSocketServer s(RawSocketServer::reply("HTTP/1.1 204 No Content\r\n\r\n"));
  ASSERT_TRUE(s.start());
  EXPECT_EQ(exchange(s.port(), "POST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", "\r\n\r\n"),
            "HTTP/1.1 204 No Content\r\n\r\n");
  // "5x" cannot be read, so the server takes no body and replies as soon as the head is in.
  // Stopping the read at the reply's blank line avoids waiting on the open connection.
  EXPECT_EQ(exchange(s.port(), "POST /b HTTP/1.1\r\nContent-Length: 5x\r\n\r\n", "\r\n\r\n"),
            "HTTP/1.1 204 No Content\r\n\r\n");
  s.stop();
  const auto all = s.requests();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], "POST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello");
  EXPECT_EQ(all[1], "POST /b HTTP/1.1\r\nContent-Length: 5x\r\n\r\n");
}

}  // namespace
}  // namespace pindrel
