// SendHttpRequest over the real libcurl transport: redirections followed,
// returned, limited and kept within http and https; certificates checked.
#include <gtest/gtest.h>
#include <httplib.h>


#include <chrono>
#include <string>
#include <vector>

#include "tests/net/loopback_exchange.h"
#include "tests/net/loopback_tls_server.h"

namespace pindrel {
namespace {

TEST_F(LoopbackExchange, RedirectionFollowedOrReturned) {
  server_.route("GET", "/from", ScriptedResponse{302, {{"Location", "/to"}, {"Set-Cookie", "f=1"}}, "moved"});
  server_.route("GET", "/to", ScriptedResponse{200, {{"Set-Cookie", "t=2"}}, "arrived"});
  {
    CurlTransport t = transport();
    Text headers, cookies;
    // The 302 is followed to /to, and the body, head and cookies are all those of the final
    // response.
    EXPECT_EQ(SendHttpRequest(t, url("/from"), 0, {}, nullptr, &cookies, {}, &headers),
              ByteArray::from_view("arrived"));
    EXPECT_TRUE(headers.bytes().starts_with("HTTP/1.1 200 OK\r\n")) << show_bytes(headers.bytes());
    EXPECT_EQ(cookies, as_text("t=2"));  // the final response's headers only
    const auto all = server_.requests();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].request_line, "GET /to HTTP/1.1");
  }
  // The recorded requests are cleared so that the second block counts only its own.
  server_.clear_requests();
  {
    CurlTransport t = transport();
    Text headers, cookies;
    // The true argument returns the 302 itself, with its body, head and cookie, and sends no
    // second request.
    EXPECT_EQ(SendHttpRequest(t, url("/from"), 0, {}, nullptr, &cookies, {}, &headers, true),
              ByteArray::from_view("moved"));
    EXPECT_TRUE(headers.bytes().starts_with("HTTP/1.1 302 Found\r\n")) << show_bytes(headers.bytes());
    EXPECT_NE(headers.bytes().find("Location: /to\r\n"), std::string_view::npos);
    EXPECT_EQ(cookies, as_text("f=1"));
    EXPECT_EQ(server_.requests().size(), 1u);
  }
}

TEST_F(LoopbackExchange, RedirectionToASilentServerEndsWithoutHeaders) {
  // The idle time-out is shortened so the wait on the unanswering server ends in 1.5 s.
  settings_.limits.idle_timeout = std::chrono::milliseconds(1500);
  RawSocketServer mute([](RawConnection& c) { c.hold(); });
  ASSERT_TRUE(mute.start());
  server_.route("GET", "/away", ScriptedResponse{302, {{"Location", mute.base_url() + "/there"}, {"Set-Cookie", "r=1"}}, ""});
  CurlTransport t = transport();
  Text headers, cookies;
  EXPECT_TRUE(SendHttpRequest(t, url("/away"), 0, {}, nullptr, &cookies, {}, &headers).empty());
  // The redirection was not the final response, and there was none.
  EXPECT_EQ(headers, as_text(kSpaces));
  // The redirection's r=1 cookie is not collected, because that response was not the final one.
  EXPECT_EQ(cookies, Text());
  ASSERT_EQ(mute.requests().size(), 1u);
  EXPECT_TRUE(mute.requests()[0].starts_with("GET /there HTTP/1.1\r\n"));
}

TEST_F(LoopbackExchange, RedirectionLoopEndsAtTheLimit) {
  server_.route("GET", "/loop", ScriptedResponse{302, {{"Location", "/loop"}}, "again"});
  // With a limit of 4, the server sees the first request plus four followed redirections. The
  // fifth redirection is not followed and the exchange fails.
  settings_.limits.max_redirects = 4;
  CurlTransport t = transport();
  Text headers;
  EXPECT_TRUE(SendHttpRequest(t, url("/loop"), 0, {}, nullptr, nullptr, {}, &headers).empty());
  EXPECT_EQ(server_.requests().size(), 5u);  // the first request and four redirections
  EXPECT_EQ(headers, as_text(kSpaces));
}

TEST_F(LoopbackExchange, RedirectionToAnotherSchemeIsNotFollowed) {
  RawSocketServer other([](RawConnection&) {});
  ASSERT_TRUE(other.start());
  server_.route("GET", "/ftp",
                ScriptedResponse{302, {{"Location", "ftp://127.0.0.1:" + std::to_string(other.port()) + "/x"}}, ""});
  CurlTransport t = transport();
  EXPECT_TRUE(SendHttpRequest(t, url("/ftp")).empty());
  other.stop();
  // A Location with another scheme ends the exchange without any connection to that port.
  EXPECT_TRUE(other.requests().empty());  // nobody connected
}

TEST_F(LoopbackExchange, SelfSignedCertificateIsRefusedAndRedirectionsOnlyGoUpToTls) {
  LoopbackTlsServer tls;
  ASSERT_TRUE(tls.up()) << "the TLS server did not come up";
  const Text address = as_text(tls.url("/secret"));

  CurlTransport t = transport();
  Text headers, cookies;
  // Here the server's certificate is not trusted, so the exchange fails with blank headers and no
  // cookies.
  EXPECT_TRUE(SendHttpRequest(t, address, 0, {}, nullptr, &cookies, {}, &headers).empty());
  EXPECT_EQ(headers, as_text(kSpaces));
  EXPECT_EQ(cookies, Text());

  // The same server with its certificate trusted: the refusal was the check.
  settings_.ca_file = LoopbackTlsServer::cert_file();
  CurlTransport trusting = transport();
  EXPECT_EQ(SendHttpRequest(trusting, address), ByteArray::from_view("secret"));

  // A plain address may be redirected to a secure one; a secure one is never
  // redirected down to plain http.
  server_.route("GET", "/up", ScriptedResponse{302, {{"Location", std::string(address.bytes())}}, ""});
  server_.route("GET", "/plain", ScriptedResponse{200, {}, "plain"});
  const std::string plain = server_.base_url() + "/plain";
  tls.server().Get("/down", [plain](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", plain);
  });
  // The plain /up redirection reaches the TLS server and returns its body.
  EXPECT_EQ(SendHttpRequest(trusting, url("/up")), ByteArray::from_view("secret"));
  EXPECT_TRUE(SendHttpRequest(trusting, as_text(tls.url("/down"))).empty());
  // The https-to-http redirection of /down never reached the plain server.
  for (const RecordedRequest& r : server_.requests()) EXPECT_NE(r.path, "/plain");
}

}  // namespace
}  // namespace pindrel
