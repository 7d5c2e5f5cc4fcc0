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

  Handle Connection() const { return connection_; }
  bool Valid() const { return transfer_.Valid(); }
  bool Started() const { return transfer_.Started(); }

  // Configures the transfer for the exchange, starts it and drives it until
  // the final response's head is in (or the exchange has ended), like
  // HttpSendRequest. False when it cannot start or no response came.
  bool Send(const RootRecord& root, const ConnectionRecord& connection, std::string_view header_block,
            std::string_view body) {
    const bool configured = SetTarget(connection) && SetRedirections() && SetTls() && SetProxy(root) &&
                            SetCookies() && SetAgent(root) && SetHeaders(header_block) &&
                            SetVerbAndBody(body) && SetCallbacks();
    if (!configured || !transfer_.Start()) {
      // set_target has already named an address that cannot be sent.
      transfer_.Fail(TransferEnd::kOtherFailure);
      return false;
    }
    while (!transfer_.Head().Complete() && Pending() == 0 && Pump()) {
    }
    return transfer_.Head().Complete();
  }

  int Read(unsigned char* buffer, int size) {
    while (Pending() == 0 && Pump()) {
    }
    const std::size_t n = std::min(Pending(), static_cast<std::size_t>(size));
    if (n == 0 || BodyRefused()) return 0;
    std::memcpy(buffer, staged_.data() + staged_offset_, n);
    staged_offset_ += n;
    return static_cast<int>(n);
  }

  bool CopyHead(char* buffer, std::size_t size) const { return transfer_.Head().CopyTo(buffer, size); }

  // A body past the cap, or an exchange the user called off: what was read
  // is not the body.
  bool BodyRefused() const {
    return transfer_.Ended() == TransferEnd::kBodyCap || transfer_.Ended() == TransferEnd::kCancelled;
  }

  TransferReport Report() const {
    const ResponseHead& head = transfer_.Head();
    return {transfer_.Ended(), transfer_.Where(), head.Complete() ? StatusOfHeaderBlock(head.Block()) : 0};
  }

 private:
  bool Secure() const { return (flags_ & kFlagSecure) != 0; }
  bool Follows() const { return (flags_ & kFlagNoAutoRedirect) == 0; }
  std::size_t Pending() const { return staged_.size() - staged_offset_; }

  // Scheme, host, port and path; the path goes out as the caller composed it
  // (no "/../" squashing). An address that cannot be sent as it is fails here.
  bool SetTarget(const ConnectionRecord& connection) {
    const std::string_view host = connection.host.bytes();
    const int port = connection.port != 0 ? connection.port : (Secure() ? 443 : 80);
    transfer_.SetOrigin(std::string(host) + ":" + std::to_string(port));
    if (!IsPlainHost(host)) {
      transfer_.Fail(TransferEnd::kHostNotFound);  // as a name that does not resolve
      return false;
    }
    if (!IsPlainPath(path_)) {
      transfer_.Fail(TransferEnd::kBadAddress);
      return false;
    }
    url_ = std::string(Secure() ? "https://" : "http://");
    url_.append(host);
    url_.append(":" + std::to_string(port));
    url_.append(EscapeSpaces(path_));
    CurlEasy& easy = transfer_.Easy();
    return easy.Set(CURLOPT_URL, url_.c_str()) && easy.Set(CURLOPT_PATH_AS_IS, 1L) &&
           easy.Set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)) &&
           easy.Set(CURLOPT_PROTOCOLS_STR, "http,https") &&
           easy.Set(CURLOPT_FRESH_CONNECT, 1L) && easy.Set(CURLOPT_FORBID_REUSE, 1L);
  }

  // A plain address may end up on https; a secure one never falls back to
  // plain http (WinInet refuses that unless told otherwise).
  bool SetRedirections() {
    if (!Follows()) return transfer_.Easy().Set(CURLOPT_FOLLOWLOCATION, 0L);
    return transfer_.FollowRedirections(Secure() ? "https" : "http,https");
  }

  // The checks are never relaxed.
  bool SetTls() {
    CurlEasy& easy = transfer_.Easy();
    return easy.Set(CURLOPT_SSL_VERIFYPEER, 1L) && easy.Set(CURLOPT_SSL_VERIFYHOST, 2L) &&
           (settings_.ca_file.empty() || easy.Set(CURLOPT_CAINFO, settings_.ca_file.c_str()));
  }

  // Direct access means no proxy at all, whatever the environment says.
  bool SetProxy(const RootRecord& root) {
    CurlEasy& easy = transfer_.Easy();
    std::optional<std::string> proxy;
    if (root.proxy.access_type == kOpenTypeProxy) proxy = ProxyForScheme(root.proxy.proxy_list.bytes(), Secure());
    if (!proxy) return easy.Set(CURLOPT_PROXY, "");
    // "host:port" as WinInet takes it; a list entry that already names its
    // scheme keeps it.
    proxy_url_ = proxy->find("://") == std::string::npos ? "http://" + *proxy : *proxy;
    return easy.Set(CURLOPT_PROXY, proxy_url_.c_str()) &&
           easy.Set(CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP)) && easy.Set(CURLOPT_NOPROXY, "") &&
           easy.Set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  }

  // With a jar of the caller's the engine stays off altogether.
  bool SetCookies() {
    if ((flags_ & kFlagNoCookies) != 0) return true;
    CurlCookieStore& store = settings_.cookie_store ? *settings_.cookie_store : CurlCookieStore::ProcessStore();
    if (store.ShareHandle() == nullptr) return false;
    CurlEasy& easy = transfer_.Easy();
    return easy.Set(CURLOPT_SHARE, store.ShareHandle()) && easy.Set(CURLOPT_COOKIEFILE, "");
  }

  // A user-agent line in the block, if any, is sent instead.
  bool SetAgent(const RootRecord& root) {
    agent_ = WithoutLineBreaks(root.agent.bytes());
    return agent_.empty() || transfer_.Easy().Set(CURLOPT_USERAGENT, agent_.c_str());
  }

  bool SetHeaders(std::string_view block) {
    header_list_ = HeaderListFromBlock(block);
    return header_list_ && transfer_.Easy().Set(CURLOPT_HTTPHEADER, header_list_.get());
  }

  // A GET with nothing to send is a plain GET.
  bool SetVerbAndBody(std::string_view body) {
    CurlEasy& easy = transfer_.Easy();
    request_body_ = std::string(body);
    if (verb_ == "GET" && request_body_.empty()) return easy.Set(CURLOPT_HTTPGET, 1L);
    return easy.Set(CURLOPT_POST, 1L) &&
           easy.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_body_.size())) &&
           easy.Set(CURLOPT_POSTFIELDS, request_body_.data()) &&
           (verb_ == "POST" || easy.Set(CURLOPT_CUSTOMREQUEST, verb_.c_str()));
  }

  bool SetCallbacks() {
    CurlEasy& easy = transfer_.Easy();
    return easy.Set(CURLOPT_WRITEFUNCTION, &OnBody) && easy.Set(CURLOPT_WRITEDATA, this);
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<RequestTransfer*>(user);
    const std::size_t n = size * count;
    // A read window is waiting to be read: libcurl keeps these bytes and stops
    // reading the socket until pump() resumes it, so the transport never
    // stages more than a window and one delivery, however fast the body comes.
    if (self->Pending() >= kStagingWindow) {
      self->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    if (!self->transfer_.AcceptBody(n)) return 0;  // past the cap: libcurl ends the transfer
    self->staged_.append(data, n);
    return n;
  }

  // Moves the transfer on by one step, waiting when nothing new has come.
  // False once it has ended.
  bool Pump() {
    if (Pending() == 0) {
      staged_.clear();
      staged_offset_ = 0;
      // May hand over the bytes kept at the pause at once, through on_body.
      if (paused_) {
        paused_ = false;
        if (!transfer_.Resume()) return false;
      }
    }
    if (!transfer_.Perform()) return false;
    if (Pending() == 0) transfer_.Wait();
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
Kind* CurlTransport::Find(Handle handle) {
  auto it = records_.find(handle);
  return it == records_.end() ? nullptr : std::get_if<Kind>(&it->second);
}

CurlTransport::RequestTransfer* CurlTransport::FindRequest(Handle handle) {
  auto* request = Find<std::unique_ptr<RequestTransfer>>(handle);
  return request ? request->get() : nullptr;
}

const CurlTransport::RequestTransfer* CurlTransport::FindRequest(Handle handle) const {
  const auto it = records_.find(handle);
  if (it == records_.end()) return nullptr;
  const auto* request = std::get_if<std::unique_ptr<RequestTransfer>>(&it->second);
  return request ? request->get() : nullptr;
}

HttpTransport::Handle CurlTransport::File(Record record) {
  const Handle handle = next_++;
  records_.emplace(handle, std::move(record));
  return handle;
}

HttpTransport::Handle CurlTransport::OpenRoot(const Text& agent, const HttpProxySetting& proxy) {
  if (proxy.access_type != kOpenTypeDirect && proxy.access_type != kOpenTypeProxy) return 0;
  return File(RootRecord{agent, proxy});
}

HttpTransport::Handle CurlTransport::Connect(Handle root, const Text& host, int port) {
  if (Find<RootRecord>(root) == nullptr) return 0;
  if (host.empty() || port < 0 || port > 65535) return 0;
  return File(ConnectionRecord{root, host, port});
}

HttpTransport::Handle CurlTransport::OpenRequest(Handle connection, const Text& verb, const Text& path,
                                                  uint32_t flags) {
  if (Find<ConnectionRecord>(connection) == nullptr || verb.empty()) return 0;
  auto request = std::make_unique<RequestTransfer>(connection, verb, path, flags, settings_);
  if (!request->Valid()) return 0;
  return File(std::move(request));
}

bool CurlTransport::SendRequest(Handle request, const Text& header_block, const ByteArray& body) {
  RequestTransfer* req = FindRequest(request);
  if (req == nullptr || req->Started()) return false;
  const ConnectionRecord* conn = Find<ConnectionRecord>(req->Connection());
  const RootRecord* root = conn ? Find<RootRecord>(conn->root) : nullptr;
  if (conn == nullptr || root == nullptr) return false;
  return req->Send(*root, *conn, header_block.bytes(), body.view());
}

int CurlTransport::Read(Handle request, unsigned char* buffer, int size) {
  RequestTransfer* req = FindRequest(request);
  if (req == nullptr || size <= 0) return 0;
  return req->Read(buffer, size);
}

bool CurlTransport::QueryRawHeaders(Handle request, char* buffer, std::size_t size) {
  const RequestTransfer* req = FindRequest(request);
  return req != nullptr && req->CopyHead(buffer, size);
}

bool CurlTransport::BodyRefused(Handle request) {
  const RequestTransfer* req = FindRequest(request);
  return req != nullptr && req->BodyRefused();
}

TransferReport CurlTransport::ReportOf(Handle request) {
  const RequestTransfer* req = FindRequest(request);
  return req ? req->Report() : TransferReport{};
}

void CurlTransport::Close(Handle handle) { records_.erase(handle); }

}  // namespace pindrel
