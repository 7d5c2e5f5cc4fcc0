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

  static size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<BodySink*>(user);
    const std::size_t n = size * count;
    if (!self->transfer.accept_body(n)) return 0;  // past the cap: libcurl ends the transfer
    self->body.append(std::string_view(data, n));
    return n;
  }
};

}  // namespace

ByteArray fetch_bytes(const Text& address) { return fetch_bytes(address, TransferLimits{}); }

ByteArray fetch_bytes(const Text& address, const TransferLimits& limits) {
  CurlTransfer transfer(limits);
  BodySink sink{transfer, {}};
  CurlEasy& easy = transfer.easy();
  // Only the web's own schemes, for the first request and every redirection.
  const bool configured = easy.set(CURLOPT_URL, address.c_str()) && easy.set(CURLOPT_PROTOCOLS_STR, "http,https") &&
                          transfer.follow_redirections("http,https") && easy.set(CURLOPT_ACCEPT_ENCODING, "") &&
                          easy.set(CURLOPT_WRITEFUNCTION, &BodySink::on_body) && easy.set(CURLOPT_WRITEDATA, &sink);
  if (!configured || !transfer.start()) return {};
  while (transfer.step()) {
  }
  if (!transfer.succeeded()) return {};
  return std::move(sink.body);
}

}  // namespace pindrel
