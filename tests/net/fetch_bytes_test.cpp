// fetch_bytes on loopback: the whole body whatever the status, redirections
// within http and https, nothing for a failure or another scheme; and against
// hostile servers with shortened limits, the body cap counted on the decoded
// bytes of a compressed body, the low-speed window and the deadline.
#include <zlib.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/fetch_bytes.h"
#include "tests/net/loopback_exchange.h"
#include "tests/support/hostile_servers.h"

namespace pindrel {
namespace {

// `plain` in the gzip format (RFC 1952).
std::string gzip(const std::string& plain) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, static_cast<uLong>(plain.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string gzip_response(const std::string& compressed) {
  return "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(compressed.size()) +
         "\r\n\r\n" + compressed;
}

class FetchBytes : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.start()); }
  Text url(const std::string& path) const { return as_text(server.base_url() + path); }
  LoopbackServer server;
};

TEST_F(FetchBytes, GivesTheWholeBodyWhateverTheStatus) {
  const std::string picture("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
  server.route("GET", "/cover.png", ScriptedResponse{200, {{"Content-Type", "image/png"}}, picture});
  server.route("GET", "/missing", ScriptedResponse{404, {}, "<h1>not here</h1>"});
  EXPECT_EQ(fetch_bytes(url("/cover.png")), ByteArray(picture));
  EXPECT_EQ(fetch_bytes(url("/missing")), ByteArray(std::string("<h1>not here</h1>")));
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests()[0].request_line, "GET /cover.png HTTP/1.1");
}

TEST_F(FetchBytes, FollowsRedirections) {
  server.route("GET", "/old", ScriptedResponse{302, {{"Location", "/new"}}, "moved"});
  server.route("GET", "/new", ScriptedResponse{200, {}, "here"});
  EXPECT_EQ(fetch_bytes(url("/old")), ByteArray(std::string("here")));
}

TEST_F(FetchBytes, IsEmptyOnFailureAndForOtherSchemes) {
  const int port = server.port();
  server.stop();
  EXPECT_TRUE(fetch_bytes(as_text("http://127.0.0.1:" + std::to_string(port) + "/x")).empty());
  EXPECT_TRUE(fetch_bytes(Text()).empty());
  char local[] = "/tmp/pindrel-fetch-bytes-XXXXXX";
  const int fd = mkstemp(local);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "local file", 10), 10);
  ::close(fd);
  EXPECT_TRUE(fetch_bytes(as_text(std::string("file://") + local)).empty());
  std::remove(local);
}

TEST_F(FetchBytes, DoesNotFollowARedirectionToAnotherScheme) {
  server.route("GET", "/to-file", ScriptedResponse{302, {{"Location", "file:///etc/hostname"}}, "moved"});
  EXPECT_TRUE(fetch_bytes(url("/to-file")).empty());
  HostileServers h;
  ASSERT_TRUE(h.start());
  for (const RawSocketServer* s : {&h.to_file, &h.to_gopher, &h.to_dict})
    EXPECT_TRUE(fetch_bytes(as_text(s->base_url() + "/x")).empty()) << s->base_url();
}

TEST_F(FetchBytes, CompressedBodyIsCappedOnItsDecodedBytes) {
  constexpr std::size_t kCap = 1 << 20;
  TransferLimits limits;
  limits.max_body_bytes = kCap;
  struct Row {
    const char* what;
    std::string plain;
    bool arrives;
  };
  const std::vector<Row> rows = {
      {"decoded to exactly the cap", std::string(kCap, 'z'), true},
      {"decoded to one byte past the cap", std::string(kCap + 1, 'z'), false},
      // About 16 KiB on the wire.
      {"decoded to sixteen times the cap", std::string(16 * kCap, '\0'), false},
      {"a small body", pattern(5000), true},
  };
  for (const Row& row : rows) {
    const std::string compressed = gzip(row.plain);
    ASSERT_LT(compressed.size(), kCap) << row.what;
    RawSocketServer gzipped(RawSocketServer::reply(gzip_response(compressed)));
    ASSERT_TRUE(gzipped.start());
    const ByteArray body = fetch_bytes(as_text(gzipped.base_url() + "/cover.jpg"), limits);
    ASSERT_EQ(body.size(), row.arrives ? row.plain.size() : 0u) << row.what;
    EXPECT_TRUE(body.view() == (row.arrives ? row.plain : std::string())) << row.what;
    // Compressed transfer was asked for.
    ASSERT_EQ(gzipped.requests().size(), 1u);
    EXPECT_NE(gzipped.requests()[0].find("\r\nAccept-Encoding: "), std::string::npos) << row.what;
  }
}

// Each hostile server with limits shortened to well under a second or two;
// every one gives an empty array, and each would run far longer (or without
// end) under the limit that is not the one meant to stop it.
TEST_F(FetchBytes, HostileServersEndUnderTheLimits) {
  TransferLimits limits;
  limits.max_body_bytes = 1 << 20;
  limits.low_speed_window = std::chrono::milliseconds(600);
  limits.deadline = std::chrono::seconds(1);
  limits.idle_timeout = std::chrono::seconds(10);
  HostileServers h;
  ASSERT_TRUE(h.start());
  RawSocketServer& chain = h.chain;
  RawSocketServer& trickle = h.trickle;
  for (RawSocketServer* s : {&h.endless_plain, &h.endless, &trickle, &chain}) {
    EXPECT_TRUE(fetch_bytes(as_text(s->base_url() + "/x"), limits).empty()) << s->base_url();
  }
  chain.stop();
  EXPECT_LE(chain.requests().size(), 5u);  // the deadline, not the limit of ten redirections
  // Without the low-speed window, the trickle runs into the deadline instead.
  limits.low_speed_window = std::chrono::minutes(1);
  EXPECT_TRUE(fetch_bytes(as_text(trickle.base_url() + "/x"), limits).empty());
}

}  // namespace
}  // namespace pindrel
