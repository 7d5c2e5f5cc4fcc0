// fetch_bytes: see fetch_bytes.h. One CurlTransfer, driven to its end on the
// caller's thread under every limit of transfer_limits.h.
#include "net/fetch_bytes.h"

#include <string_view>

#include "net/curl_transfer.h"

namespace pindrel {
namespace {

struct BodySink {
  CurlTransfer& transfer;
  ByteArray body;  // grows in place, handed out by move

  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<BodySink*>(user);
    const std::size_t n = size * count;
    if (!self->transfer.AcceptBody(n)) return 0;  // past the cap: libcurl ends the transfer
    self->body.append(std::string_view(data, n));
    return n;
  }
};

}  // namespace

ByteArray fetch_bytes(const Text& address) { return fetch_bytes(address, TransferLimits{}); }

ByteArray fetch_bytes(const Text& address, const TransferLimits& limits) {
  CurlTransfer transfer(limits);
  BodySink sink{transfer, {}};
  CurlEasy& easy = transfer.Easy();
  // Only the web's own schemes, for the first request and every redirection.
  const bool configured = easy.Set(CURLOPT_URL, address.c_str()) && easy.Set(CURLOPT_PROTOCOLS_STR, "http,https") &&
                          transfer.FollowRedirections("http,https") && easy.Set(CURLOPT_ACCEPT_ENCODING, "") &&
                          easy.Set(CURLOPT_WRITEFUNCTION, &BodySink::OnBody) && easy.Set(CURLOPT_WRITEDATA, &sink);
  if (!configured || !transfer.Start()) return {};
  while (transfer.Step()) {
  }
  if (!transfer.Succeeded()) return {};
  return std::move(sink.body);
}

}  // namespace pindrel
