// CurlTransport: see curl_transport.h.
//
// A request handle owns one CurlTransfer (an easy handle in its own multi
// handle, under every limit, keeping the final response's head). send_request
// configures it in a run of named steps, starts it and drives it until the
// final response's head is in; read() drives it further whenever the bytes
// delivered so far are used up.
#include "net/curl_transport.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "net/curl_transfer.h"
#include "net/proxy_list.h"
#include "net/request_head.h"

namespace pindrel {

class CurlTransport::RequestTransfer {
 public:
  RequestTransfer(Handle connection, const Text& verb, const Text& path, uint32_t flags,
                  const CurlTransportSettings& settings)
      : connection_(connection),
        verb_(verb.bytes()),
        path_(path.bytes()),
        flags_(flags),
        settings_(settings),
        transfer_(settings.limits) {}

  Handle connection() const { return connection_; }
  bool valid() const { return transfer_.valid(); }
  bool started() const { return transfer_.started(); }

  // Configures the transfer for the exchange, starts it and drives it until
  // the final response's head is in (or the exchange has ended), like
  // HttpSendRequest. False when it cannot start or no response came.
  bool send(const RootRecord& root, const ConnectionRecord& connection, std::string_view header_block,
            std::string_view body) {
    const bool configured = set_target(connection) && set_redirections() && set_tls() && set_proxy(root) &&
                            set_cookies() && set_agent(root) && set_headers(header_block) &&
                            set_verb_and_body(body) && set_callbacks();
    if (!configured || !transfer_.start()) {
      // set_target has already named an address that cannot be sent.
      transfer_.fail(TransferEnd::kOtherFailure);
      return false;
    }
    while (!transfer_.head().complete() && pending() == 0 && pump()) {
    }
    return transfer_.head().complete();
  }

  int read(unsigned char* buffer, int size) {
    while (pending() == 0 && pump()) {
    }
    const std::size_t n = std::min(pending(), static_cast<std::size_t>(size));
    if (n == 0 || body_refused()) return 0;
    std::memcpy(buffer, staged_.data() + staged_offset_, n);
    staged_offset_ += n;
    return static_cast<int>(n);
  }

  bool copy_head(char* buffer, std::size_t size) const { return transfer_.head().copy_to(buffer, size); }

  // A body past the cap, or an exchange the user called off: what was read
  // is not the body.
  bool body_refused() const {
    return transfer_.ended() == TransferEnd::kBodyCap || transfer_.ended() == TransferEnd::kCancelled;
  }

  TransferReport report() const {
    const ResponseHead& head = transfer_.head();
    return {transfer_.ended(), transfer_.where(), head.complete() ? StatusOfHeaderBlock(head.block()) : 0};
  }

 private:
  bool secure() const { return (flags_ & kFlagSecure) != 0; }
  bool follows() const { return (flags_ & kFlagNoAutoRedirect) == 0; }
  std::size_t pending() const { return staged_.size() - staged_offset_; }

  // Scheme, host, port and path; the path goes out as the caller composed it
  // (no "/../" squashing). An address that cannot be sent as it is fails here.
  bool set_target(const ConnectionRecord& connection) {
    const std::string_view host = connection.host.bytes();
    const int port = connection.port != 0 ? connection.port : (secure() ? 443 : 80);
    transfer_.set_origin(std::string(host) + ":" + std::to_string(port));
    if (!IsPlainHost(host)) {
      transfer_.fail(TransferEnd::kHostNotFound);  // as a name that does not resolve
      return false;
    }
    if (!IsPlainPath(path_)) {
      transfer_.fail(TransferEnd::kBadAddress);
      return false;
    }
    url_ = std::string(secure() ? "https://" : "http://");
    url_.append(host);
    url_.append(":" + std::to_string(port));
    url_.append(EscapeSpaces(path_));
    CurlEasy& easy = transfer_.easy();
    return easy.set(CURLOPT_URL, url_.c_str()) && easy.set(CURLOPT_PATH_AS_IS, 1L) &&
           easy.set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)) &&
           easy.set(CURLOPT_PROTOCOLS_STR, "http,https") &&
           easy.set(CURLOPT_FRESH_CONNECT, 1L) && easy.set(CURLOPT_FORBID_REUSE, 1L);
  }

  // A plain address may end up on https; a secure one never falls back to
  // plain http (WinInet refuses that unless told otherwise).
  bool set_redirections() {
    if (!follows()) return transfer_.easy().set(CURLOPT_FOLLOWLOCATION, 0L);
    return transfer_.follow_redirections(secure() ? "https" : "http,https");
  }

  // The checks are never relaxed.
  bool set_tls() {
    CurlEasy& easy = transfer_.easy();
    return easy.set(CURLOPT_SSL_VERIFYPEER, 1L) && easy.set(CURLOPT_SSL_VERIFYHOST, 2L) &&
           (settings_.ca_file.empty() || easy.set(CURLOPT_CAINFO, settings_.ca_file.c_str()));
  }

  // Direct access means no proxy at all, whatever the environment says.
  bool set_proxy(const RootRecord& root) {
    CurlEasy& easy = transfer_.easy();
    std::optional<std::string> proxy;
    if (root.proxy.access_type == kOpenTypeProxy) proxy = ProxyForScheme(root.proxy.proxy_list.bytes(), secure());
    if (!proxy) return easy.set(CURLOPT_PROXY, "");
    // "host:port" as WinInet takes it; a list entry that already names its
    // scheme keeps it.
    proxy_url_ = proxy->find("://") == std::string::npos ? "http://" + *proxy : *proxy;
    return easy.set(CURLOPT_PROXY, proxy_url_.c_str()) &&
           easy.set(CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP)) && easy.set(CURLOPT_NOPROXY, "") &&
           easy.set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  }

  // With a jar of the caller's the engine stays off altogether.
  bool set_cookies() {
    if ((flags_ & kFlagNoCookies) != 0) return true;
    CurlCookieStore& store = settings_.cookie_store ? *settings_.cookie_store : CurlCookieStore::process_store();
    if (store.share_handle() == nullptr) return false;
    CurlEasy& easy = transfer_.easy();
    return easy.set(CURLOPT_SHARE, store.share_handle()) && easy.set(CURLOPT_COOKIEFILE, "");
  }

  // A user-agent line in the block, if any, is sent instead.
  bool set_agent(const RootRecord& root) {
    agent_ = WithoutLineBreaks(root.agent.bytes());
    return agent_.empty() || transfer_.easy().set(CURLOPT_USERAGENT, agent_.c_str());
  }

  bool set_headers(std::string_view block) {
    header_list_ = HeaderListFromBlock(block);
    return header_list_ && transfer_.easy().set(CURLOPT_HTTPHEADER, header_list_.get());
  }

  // A GET with nothing to send is a plain GET.
  bool set_verb_and_body(std::string_view body) {
    CurlEasy& easy = transfer_.easy();
    request_body_ = std::string(body);
    if (verb_ == "GET" && request_body_.empty()) return easy.set(CURLOPT_HTTPGET, 1L);
    return easy.set(CURLOPT_POST, 1L) &&
           easy.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_body_.size())) &&
           easy.set(CURLOPT_POSTFIELDS, request_body_.data()) &&
           (verb_ == "POST" || easy.set(CURLOPT_CUSTOMREQUEST, verb_.c_str()));
  }

  bool set_callbacks() {
    CurlEasy& easy = transfer_.easy();
    return easy.set(CURLOPT_WRITEFUNCTION, &on_body) && easy.set(CURLOPT_WRITEDATA, this);
  }

  static size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<RequestTransfer*>(user);
    const std::size_t n = size * count;
    // A read window is waiting to be read: libcurl keeps these bytes and stops
    // reading the socket until pump() resumes it, so the transport never
    // stages more than a window and one delivery, however fast the body comes.
    if (self->pending() >= kStagingWindow) {
      self->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    if (!self->transfer_.accept_body(n)) return 0;  // past the cap: libcurl ends the transfer
    self->staged_.append(data, n);
    return n;
  }

  // Moves the transfer on by one step, waiting when nothing new has come.
  // False once it has ended.
  bool pump() {
    if (pending() == 0) {
      staged_.clear();
      staged_offset_ = 0;
      // May hand over the bytes kept at the pause at once, through on_body.
      if (paused_) {
        paused_ = false;
        if (!transfer_.resume()) return false;
      }
    }
    if (!transfer_.perform()) return false;
    if (pending() == 0) transfer_.wait();
    return true;
  }

  const Handle connection_;
  const std::string verb_;
  const std::string path_;
  const uint32_t flags_;
  const CurlTransportSettings settings_;
  // Strings libcurl keeps pointers to while the transfer runs.
  std::string url_;
  std::string proxy_url_;
  std::string agent_;
  std::string request_body_;
  CurlSlist header_list_;
  // Declared after what it points into: the transfer ends first.
  CurlTransfer transfer_;

  // What libcurl delivered and no read has taken yet: at most one window and
  // one delivery (on_body).
  static constexpr std::size_t kStagingWindow = 64 * 1024;
  std::string staged_;
  std::size_t staged_offset_ = 0;
  bool paused_ = false;  // on_body paused the transfer; pump() resumes it
};

CurlTransport::CurlTransport(CurlTransportSettings settings) : settings_(std::move(settings)) {}

CurlTransport::~CurlTransport() = default;

template <typename Kind>
Kind* CurlTransport::find(Handle handle) {
  auto it = records_.find(handle);
  return it == records_.end() ? nullptr : std::get_if<Kind>(&it->second);
}

CurlTransport::RequestTransfer* CurlTransport::find_request(Handle handle) {
  auto* request = find<std::unique_ptr<RequestTransfer>>(handle);
  return request ? request->get() : nullptr;
}

const CurlTransport::RequestTransfer* CurlTransport::find_request(Handle handle) const {
  const auto it = records_.find(handle);
  if (it == records_.end()) return nullptr;
  const auto* request = std::get_if<std::unique_ptr<RequestTransfer>>(&it->second);
  return request ? request->get() : nullptr;
}

HttpTransport::Handle CurlTransport::file(Record record) {
  const Handle handle = next_++;
  records_.emplace(handle, std::move(record));
  return handle;
}

HttpTransport::Handle CurlTransport::open_root(const Text& agent, const HttpProxySetting& proxy) {
  if (proxy.access_type != kOpenTypeDirect && proxy.access_type != kOpenTypeProxy) return 0;
  return file(RootRecord{agent, proxy});
}

HttpTransport::Handle CurlTransport::connect(Handle root, const Text& host, int port) {
  if (find<RootRecord>(root) == nullptr) return 0;
  if (host.empty() || port < 0 || port > 65535) return 0;
  return file(ConnectionRecord{root, host, port});
}

HttpTransport::Handle CurlTransport::open_request(Handle connection, const Text& verb, const Text& path,
                                                  uint32_t flags) {
  if (find<ConnectionRecord>(connection) == nullptr || verb.empty()) return 0;
  auto request = std::make_unique<RequestTransfer>(connection, verb, path, flags, settings_);
  if (!request->valid()) return 0;
  return file(std::move(request));
}

bool CurlTransport::send_request(Handle request, const Text& header_block, const ByteArray& body) {
  RequestTransfer* req = find_request(request);
  if (req == nullptr || req->started()) return false;
  const ConnectionRecord* conn = find<ConnectionRecord>(req->connection());
  const RootRecord* root = conn ? find<RootRecord>(conn->root) : nullptr;
  if (conn == nullptr || root == nullptr) return false;
  return req->send(*root, *conn, header_block.bytes(), body.view());
}

int CurlTransport::read(Handle request, unsigned char* buffer, int size) {
  RequestTransfer* req = find_request(request);
  if (req == nullptr || size <= 0) return 0;
  return req->read(buffer, size);
}

bool CurlTransport::query_raw_headers(Handle request, char* buffer, std::size_t size) {
  const RequestTransfer* req = find_request(request);
  return req != nullptr && req->copy_head(buffer, size);
}

bool CurlTransport::body_refused(Handle request) {
  const RequestTransfer* req = find_request(request);
  return req != nullptr && req->body_refused();
}

TransferReport CurlTransport::transfer_report(Handle request) {
  const RequestTransfer* req = find_request(request);
  return req ? req->report() : TransferReport{};
}

void CurlTransport::close(Handle handle) { records_.erase(handle); }

}  // namespace pindrel
