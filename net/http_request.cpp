// SendHttpRequest: composition (http_request_plan.h), the exchange through the
// transport, and the cookie handling of cookies.h on the response headers.
#include "net/http_request.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "net/cookies.h"
#include "net/curl_transport.h"
#include "net/http_request_plan.h"
#include "net/response_head.h"

namespace pindrel {
namespace {

constexpr int kReadChunk = 1024;
constexpr std::size_t kHeaderBuffer = 5000;

// Closes one transport handle when it goes out of scope. Guards declared one
// after the other close in the reverse order: the innermost handle first.
class HandleGuard {
 public:
  HandleGuard(HttpTransport& transport, HttpTransport::Handle handle) : transport_(transport), handle_(handle) {}
  ~HandleGuard() {
    if (handle_ != 0) transport_.Close(handle_);
  }
  HandleGuard(const HandleGuard&) = delete;
  HandleGuard& operator=(const HandleGuard&) = delete;

  explicit operator bool() const { return handle_ != 0; }
  HttpTransport::Handle Get() const { return handle_; }

 private:
  HttpTransport& transport_;
  HttpTransport::Handle handle_;
};

struct Response {
  ByteArray body;
  Text headers;
};

// "host:port" of the plan's target, the default port filled in.
std::string TargetOf(const HttpRequestPlan& plan) {
  const int port = plan.port != 0 ? plan.port : ((plan.flags & kFlagSecure) != 0 ? 443 : 80);
  return std::string(plan.host.bytes()) + ":" + std::to_string(port);
}

// Steps 9 to 11 of an exchange: the three handles, the send, the body read in
// chunks and the raw headers. nullopt when a handle could not be had; every
// handle obtained is closed before this returns. `report` learns how the
// transfer ended before the request handle closes.
std::optional<Response> Exchange(HttpTransport& transport, const HttpRequestPlan& plan,
                                 TransferReport& report) {
  report.where = TargetOf(plan);
  report.end = TransferEnd::kBadAddress;
  const HandleGuard root(transport, transport.OpenRoot(plan.agent, plan.proxy));
  if (!root) return std::nullopt;
  const HandleGuard connection(transport, transport.Connect(root.Get(), plan.host, plan.port));
  if (!connection) return std::nullopt;
  const HandleGuard request(transport, transport.OpenRequest(connection.Get(), plan.verb, plan.path, plan.flags));
  if (!request) return std::nullopt;

  // A failed send is not asked about: the reads then deliver nothing and the
  // header query fails, which the steps below already handle.
  transport.SendRequest(request.Get(), plan.header_block, plan.body);

  // The body grows in one realloc-grown buffer (byte_buffer.h), which moves
  // its pages rather than copying them as it grows, and becomes the result
  // without another copy.
  ByteArray body;
  std::array<unsigned char, kReadChunk> chunk;
  for (;;) {
    const int n = transport.Read(request.Get(), chunk.data(), kReadChunk);
    if (n <= 0) break;
    body.append(std::string_view(reinterpret_cast<const char*>(chunk.data()),
                                 static_cast<std::size_t>(std::min(n, kReadChunk))));
  }
  // A body the transport refused (past its cap, called off) fails the exchange.
  if (transport.BodyRefused(request.Get())) body = ByteArray();

  // 5000 spaces; a query that fits leaves a zero-terminated block in them.
  std::string buffer(kHeaderBuffer, ' ');
  if (transport.QueryRawHeaders(request.Get(), buffer.data(), buffer.size()))
    report.status = StatusOfHeaderBlock(buffer.c_str());
  TransferReport ended = transport.ReportOf(request.Get());
  report.end = ended.end;
  if (ended.status != 0) report.status = ended.status;
  if (!ended.where.empty()) report.where = std::move(ended.where);
  return Response{std::move(body), Text::from_bytes(buffer)};
}

}  // namespace

ByteArray SendHttpRequest(HttpTransport& transport, const Text& url, int method,
                          const Text& bodyText, Text* cookieJar, Text* responseCookies,
                          const Text& extraHeaders, Text* responseHeaders, bool noRedirect,
                          const ByteArray& bodyBytes, const Text& proxy, TransferReport* report) {
  const HttpRequestPlan plan = ComposeHttpRequest(url, method, bodyText, cookieJar, extraHeaders,
                                                  noRedirect, bodyBytes, proxy);
  TransferReport ignored;
  TransferReport& ended = report != nullptr ? *report : ignored;
  ended = TransferReport{};
  // Without any of the three handles neither the out parameters nor the jar
  // are touched.
  std::optional<Response> response = Exchange(transport, plan, ended);
  if (!response) return {};

  Text& headers = response->headers;
  Text cookies = CollectResponseCookies(headers);  // also respells "Set-Cookie"
  if (cookieJar != nullptr) MergeCookies(*cookieJar, cookies);
  if (responseCookies != nullptr) *responseCookies = std::move(cookies);
  if (responseHeaders != nullptr) *responseHeaders = std::move(headers);
  return std::move(response->body);
}

ByteArray SendHttpRequest(const Text& url, int method, const Text& bodyText, Text* cookieJar,
                          Text* responseCookies, const Text& extraHeaders, Text* responseHeaders,
                          bool noRedirect, const ByteArray& bodyBytes, const Text& proxy) {
  CurlTransport transport;
  return SendHttpRequest(transport, url, method, bodyText, cookieJar, responseCookies,
                         extraHeaders, responseHeaders, noRedirect, bodyBytes, proxy);
}

}  // namespace pindrel
