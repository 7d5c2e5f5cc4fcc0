// The exchange steps of SendHttpRequest over a scripted transport: which
// operations run in which order, what a failure at each step leaves in the out
// parameters and the jar, how the body and the header buffer are read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "net/http_request.h"
#include "tests/support/loopback.h"
#include "tests/support/test_text.h"

namespace pindrel {
namespace {

// Stands in for the transport and logs each open, connect, open-request, send and close as one
// string in calls. The root, connection and request get handles 1, 2 and 3, and 0 when their fail
// flag is set. Reads and header queries are not logged; they are only counted or measured, so the
// expected call lists hold the exchange's order and nothing else.
class ScriptedTransport final : public HttpTransport {
 public:
  bool fail_root = false;
  bool fail_connect = false;
  bool fail_request = false;
  std::string body;                 // handed out by read()
  // Each read takes the front size, capped by the buffer asked for. Once the list is empty, a read
  // fills up to the full buffer size.
  std::vector<int> chunk_sizes;     // sizes of successive reads (then 1024 each)
  // The query also fails when the text and its terminating zero do not fit the caller's buffer.
  std::string raw_headers;          // what the query writes; empty: the query fails
  std::vector<std::string> calls;

  Handle OpenRoot(const Text& agent, const HttpProxySetting& proxy) override {
    calls.push_back("open_root " + std::string(agent.bytes()) + " " + std::to_string(proxy.access_type) +
                    " " + std::string(proxy.proxy_list.bytes()));
    return fail_root ? 0 : 1;
  }
  Handle Connect(Handle root, const Text& host, int port) override {
    calls.push_back("connect " + std::to_string(root) + " " + std::string(host.bytes()) + " " +
                    std::to_string(port));
    return fail_connect ? 0 : 2;
  }
  Handle OpenRequest(Handle connection, const Text& verb, const Text& path, uint32_t flags) override {
    char hex[16];
    // The flags are printed as upper-case hex with no prefix, so the expected strings read like
    // "80004010".
    std::snprintf(hex, sizeof hex, "%X", flags);
    calls.push_back("open_request " + std::to_string(connection) + " " + std::string(verb.bytes()) + " " +
                    std::string(path.bytes()) + " " + hex);
    return fail_request ? 0 : 3;
  }
  bool SendRequest(Handle request, const Text& header_block, const ByteArray& body_bytes) override {
    calls.push_back("send " + std::to_string(request) + " [" + std::string(header_block.bytes()) + "] [" +
                    std::string(body_bytes.view()) + "]");
    return true;
  }
  int Read(Handle, unsigned char* buffer, int size) override {
    ++reads;
    int want = size;
    if (!chunk_sizes.empty()) {
      want = std::min(size, chunk_sizes.front());
      chunk_sizes.erase(chunk_sizes.begin());
    }
    // offset only ever grows by n, which is at most what is left, so the subtraction cannot wrap.
    // At the end of the body every read returns 0, and that is what ends the caller's read loop.
    const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(want), body.size() - offset));
    std::memcpy(buffer, body.data() + offset, static_cast<std::size_t>(n));
    offset += static_cast<std::size_t>(n);
    // This records the largest buffer any read asked for, which checks the size of the caller's
    // read buffer.
    max_request = std::max(max_request, size);
    return n;
  }
  bool QueryRawHeaders(Handle, char* buffer, std::size_t size) override {
    // This records the buffer size the caller offers, which checks the fixed header buffer.
    query_size = size;
    if (raw_headers.empty() || raw_headers.size() + 1 > size) return false;
    std::memcpy(buffer, raw_headers.c_str(), raw_headers.size() + 1);
    return true;
  }
  void Close(Handle handle) override { calls.push_back("close " + std::to_string(handle)); }
  bool BodyRefused(Handle) override { return refuse_body; }
  TransferReport ReportOf(Handle) override {
    // This counts the logged operations before the report was asked for, so it can be compared
    // with the position of "close 3" in calls.
    report_asked_after = calls.size();
    return ended;
  }

  bool refuse_body = false;   // the body went past the transport's cap
  TransferReport ended;       // what report_of says
  std::size_t report_asked_after = 0;  // the number of calls before it was asked

  int reads = 0;
  int max_request = 0;
  std::size_t query_size = 0;
  std::size_t offset = 0;
};

// The address's host "H" goes out lower-cased and its port 81 is kept. The opening gets the
// default agent, access type 1 and an empty proxy list, hence the trailing space. The three
// handles close in the reverse of their opening.
TEST(Exchange, OperationsInOrderAndHandlesClosedInnermostFirst) {
  ScriptedTransport t;
  t.body = "hello";
  t.raw_headers = "HTTP/1.1 200 OK\r\n\r\n";
  const ByteArray body = SendHttpRequest(t, as_text("http://H:81/p"));
  EXPECT_EQ(body, ByteArray::from_view("hello"));
  const std::vector<std::string> expected = {
      "open_root " + kDefaultAgent + " 1 ",
      "connect 1 h 81",
      "open_request 2 GET /p 80004010",
      std::string("send 3 [") + "Accept: */*\r\nReferer: http://H:81/p\r\nAccept-Language: zh-cn\r\n"
          "Content-Type: application/x-www-form-urlencoded" + "] []",
      "close 3",
      "close 2",
      "close 1"};
  EXPECT_EQ(t.calls, expected);
  // The header buffer offered is 5000 bytes, and each body read asks for 1024.
  EXPECT_EQ(t.query_size, 5000u);
  EXPECT_EQ(t.max_request, 1024);
}

TEST(Exchange, FailureBeforeSendingLeavesOutParametersAndJarAlone) {
  struct Row {
    bool root, connect, request;
    std::vector<std::string> closes;
  };
  // Each row fails one step. Only the handles opened before the failing step are closed, innermost
  // first, and the failed handle, being 0, is never closed.
  for (const Row& row : {Row{true, false, false, {}}, Row{false, true, false, {"close 1"}},
                         Row{false, false, true, {"close 2", "close 1"}}}) {
    ScriptedTransport t;
    t.fail_root = row.root;
    t.fail_connect = row.connect;
    t.fail_request = row.request;
    t.body = "never read";
    Text jar = as_text("a=1; b=2");
    Text cookies = as_text("untouched");
    Text headers = as_text("untouched too");
    // The arguments are the address, method 0, no body text, the jar, the cookies out, no extra
    // header lines and the headers out.
    const ByteArray body = SendHttpRequest(t, as_text("http://h/"), 0, {}, &jar, &cookies, {}, &headers);
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(jar, as_text("a=1; b=2"));
    EXPECT_EQ(cookies, as_text("untouched"));
    EXPECT_EQ(headers, as_text("untouched too"));
    std::vector<std::string> closes;
    for (const std::string& c : t.calls) {
      if (c.starts_with("close")) closes.push_back(c);
      EXPECT_FALSE(c.starts_with("send"));
    }
    EXPECT_EQ(closes, row.closes);
  }
}

// The send succeeds but the query fails. The header buffer then comes back as its 5000 blank
// bytes, the collected cookies are cleared, and the jar is still rewritten in its merged form.
TEST(Exchange, FailedHeaderQueryLeaves5000SpacesAndStillMergesTheJar) {
  ScriptedTransport t;  // raw_headers empty: the query fails
  Text jar = as_text("a = 1");
  Text cookies = as_text("x");
  Text headers;
  SendHttpRequest(t, as_text("http://h/"), 0, {}, &jar, &cookies, {}, &headers);
  EXPECT_EQ(headers, as_text(std::string(5000, ' ')));
  EXPECT_EQ(cookies, Text());
  EXPECT_EQ(jar, as_text("a=1"));  // merged with nothing: spaces gone
}

TEST(Exchange, HeadersThatDoNotFitGiveNoCookies) {
  ScriptedTransport t;
  t.body = "body";
  // 4999 bytes fit with their zero; 5000 do not.
  const std::string start = "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nX: ";
  // start is 17 + 17 + 3 = 37 bytes. So fits is 37 + 4958 x's + 4 = 4999 bytes, and over gets one
  // x more for 5000.
  const std::string fits = start + std::string(4999 - start.size() - 4, 'x') + "\r\n\r\n";
  const std::string over = start + std::string(5000 - start.size() - 4, 'x') + "\r\n\r\n";
  ASSERT_EQ(fits.size(), 4999u);
  ASSERT_EQ(over.size(), 5000u);

  t.raw_headers = fits;
  Text cookies, headers;
  EXPECT_EQ(SendHttpRequest(t, as_text("http://h/"), 0, {}, nullptr, &cookies, {}, &headers),
            ByteArray::from_view("body"));
  EXPECT_EQ(headers, as_text(fits));
  EXPECT_EQ(cookies, as_text("a=1"));

  // A fresh transport is needed, because the first one's body offset already sits at the end.
  ScriptedTransport t2;
  t2.body = "body";
  t2.raw_headers = over;
  // Headers that do not fit still leave the body whole.
  EXPECT_EQ(SendHttpRequest(t2, as_text("http://h/"), 0, {}, nullptr, &cookies, {}, &headers),
            ByteArray::from_view("body"));
  // The same out parameters are reused. The header buffer is replaced by spaces, and the "a=1"
  // from the first call is cleared.
  EXPECT_EQ(headers, as_text(std::string(5000, ' ')));
  EXPECT_EQ(cookies, Text());
}

TEST(Exchange, BodyIsEveryChunkUntilAReadGivesNothing) {
  ScriptedTransport t;
  std::string body;
  // The byte values 0 to 250 repeat. The zero at index 10 checks that the body is not cut at a
  // zero byte.
  for (int i = 0; i < 5000; ++i) body.push_back(static_cast<char>(i % 251));
  body[10] = '\0';
  t.body = body;
  // The reads give 1, 1024, 7 and 1000 bytes (2032 in all), then 1024, 1024 and 920 from the
  // default buffer size. A read of 0 then ends the body at exactly 5000 bytes.
  t.chunk_sizes = {1, 1024, 7, 1000};
  EXPECT_EQ(SendHttpRequest(t, as_text("http://h/")), ByteArray(body));
}

TEST(Exchange, JarAndResponseCookies) {
  ScriptedTransport t;
  // The header names differ in case. Both count as cookie lines and come back spelled
  // "Set-Cookie", and the path attribute is not kept as a cookie.
  t.raw_headers = "HTTP/1.1 200 OK\r\nset-cookie: a=2; path=/\r\nSET-COOKIE: b=3\r\n\r\n";
  Text jar = as_text("a=1");
  Text cookies, headers;
  SendHttpRequest(t, as_text("http://h/"), 0, {}, &jar, &cookies, {}, &headers);
  // The response's a=2 replaces the jar's a=1, and b=3 is added.
  EXPECT_EQ(jar, as_text("a=2; b=3"));
  EXPECT_EQ(cookies, as_text("a=2;b=3"));
  EXPECT_EQ(headers, as_text("HTTP/1.1 200 OK\r\nSet-Cookie: a=2; path=/\r\nSet-Cookie: b=3\r\n\r\n"));
  // The jar went out as a cookie line, and the transport's cookies were off.
  EXPECT_NE(t.calls.at(2).find(" 80084010"), std::string::npos) << t.calls.at(2);
  // calls[3] is the send. The jar's line comes last in the block, just before the log's closing
  // bracket.
  EXPECT_NE(t.calls.at(3).find("\r\nCookie: a=1]"), std::string::npos) << t.calls.at(3);

  // Without a jar the response cookies keep their spaces.
  ScriptedTransport t2;
  t2.raw_headers = t.raw_headers;
  SendHttpRequest(t2, as_text("http://h/"), 0, {}, nullptr, &cookies);
  EXPECT_EQ(cookies, as_text("a=2; b=3"));
}

TEST(Exchange, RefusedBodyFailsTheExchangeButKeepsTheHead) {
  ScriptedTransport t;
  t.body = std::string(3000, 'b');
  t.refuse_body = true;
  t.raw_headers = "HTTP/1.1 200 OK\r\nSet-Cookie: a=2\r\n\r\n";
  Text jar = as_text("a=1");
  Text cookies, headers;
  EXPECT_TRUE(SendHttpRequest(t, as_text("http://h/"), 0, {}, &jar, &cookies, {}, &headers).empty());
  EXPECT_EQ(headers, as_text(t.raw_headers));
  EXPECT_EQ(jar, as_text("a=2"));
  // The last three logged operations are the closes, so the refusal still closes every handle.
  const std::vector<std::string> closes(t.calls.end() - 3, t.calls.end());
  EXPECT_EQ(closes, (std::vector<std::string>{"close 3", "close 2", "close 1"}));
}

// The report: what the transport says of the request, asked before the
// request handle closes; the status read from the head; and an address the
// transport took no handle for named as never sent, with its default port.
TEST(Exchange, ReportSaysHowAndWhereTheExchangeEnded) {
  {
    ScriptedTransport t;
    t.body = "part";
    t.raw_headers = "HTTP/1.1 206 Partial\r\n\r\n";
    t.ended = TransferReport{TransferEnd::kCutShort, "elsewhere:8080", 0};
    TransferReport report;
    EXPECT_EQ(SendHttpRequest(t, as_text("http://h:81/p"), 0, {}, nullptr, nullptr, {}, nullptr, false, {},
                              {}, &report),
              ByteArray::from_view("part"));
    EXPECT_EQ(report.end, TransferEnd::kCutShort);
    EXPECT_EQ(report.where, "elsewhere:8080");
    EXPECT_EQ(report.status, 206);
    EXPECT_FALSE(report.Complete());
    const auto close = std::find(t.calls.begin(), t.calls.end(), "close 3");
    ASSERT_NE(close, t.calls.end());
    EXPECT_GT(t.report_asked_after, 0u);
    // With open_root, connect, open_request and send logged, the count is 4, which is where "close
    // 3" falls.
    EXPECT_LE(t.report_asked_after, static_cast<std::size_t>(close - t.calls.begin()))
        << "asked before the request closed";
  }
  for (const bool connect_fails : {true, false}) {
    ScriptedTransport t;
    t.fail_connect = connect_fails;
    // Either failure leaves the request without a handle, so the address is reported as never
    // sent.
    t.fail_request = !connect_fails;
    TransferReport report;
    report.status = 7;
    EXPECT_TRUE(SendHttpRequest(t, as_text("https://h/p"), 0, {}, nullptr, nullptr, {}, nullptr, false, {},
                                {}, &report)
                    .empty());
    EXPECT_EQ(report.end, TransferEnd::kBadAddress) << connect_fails;
    // An https address with no port is reported with 443.
    EXPECT_EQ(report.where, "h:443") << connect_fails;
    // The 7 set before the call is overwritten with 0, since no head was read.
    EXPECT_EQ(report.status, 0) << connect_fails;
  }
}

}  // namespace
}  // namespace pindrel
