// The classes of IP addresses: see address_class.h.
#include "net/address_class.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <mutex>
#include <string>

namespace pindrel {
namespace {

struct LoopbackClasses {
  std::mutex mutex;
  std::map<std::uint32_t, AddressClass> classes;
  bool any = false;  // read without the lock on every connection
};

// A function-local static, so it is built once on first use with thread-safe initialization.
LoopbackClasses& CurrentLoopbackClasses() {
  static LoopbackClasses instance;
  return instance;
}

// Gives nullopt when no override is set or none matches this address; ClassOfIPv4 then falls back
// to kLocal.
std::optional<AddressClass> LoopbackOverride(std::uint32_t address) {
  LoopbackClasses& l = CurrentLoopbackClasses();
  std::lock_guard<std::mutex> lock(l.mutex);
  if (!l.any) return std::nullopt;
  const auto it = l.classes.find(address);
  if (it == l.classes.end()) return std::nullopt;
  return it->second;
}

// Prefix 0 is handled apart because shifting a 32-bit value by 32 is undefined. For prefix 12 the
// mask is 0xfff00000, and 0xac1f0001 & mask == 0xac100000 matches. A network with host bits set
// never matches.
bool InIPv4Range(std::uint32_t address, std::uint32_t network, int prefix) {
  const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
  return (address & mask) == network;
}

}  // namespace

const char* AddressClassName(AddressClass c) {
  switch (c) {
    case AddressClass::kPublic:
      return "public";
    case AddressClass::kPrivate:
      return "private";
    case AddressClass::kLinkLocal:
      return "link-local";
    case AddressClass::kLocal:
      return "local";
  }
  // Reached only for a value outside the four enumerators.
  return "?";
}

// The address is in host byte order. Loopback is tested first so that its overrides apply. The
// ranges are 127/8 and 0/8, which are local; 10/8, 172.16/12, 192.168/16 and 100.64/10, which are
// private; and 169.254/16, which is link-local.
AddressClass ClassOfIPv4(std::uint32_t a) {
  if (InIPv4Range(a, 0x7f000000, 8)) {
    if (const auto c = LoopbackOverride(a)) return *c;
    return AddressClass::kLocal;
  }
  if (InIPv4Range(a, 0x00000000, 8)) return AddressClass::kLocal;  // 0.0.0.0 reaches this host
  if (InIPv4Range(a, 0x0a000000, 8) || InIPv4Range(a, 0xac100000, 12) || InIPv4Range(a, 0xc0a80000, 16) ||
      InIPv4Range(a, 0x64400000, 10))
    return AddressClass::kPrivate;
  if (InIPv4Range(a, 0xa9fe0000, 16)) return AddressClass::kLinkLocal;
  return AddressClass::kPublic;
}

AddressClass ClassOfIPv6(const std::array<std::uint8_t, 16>& a) {
  static constexpr std::array<std::uint8_t, 10> kZeros{};
  // The first 10 bytes are shared by the IPv4-mapped form and by :: and ::1.
  const bool first_ten_zero = std::memcmp(a.data(), kZeros.data(), kZeros.size()) == 0;
  // ::ffff:a.b.c.d, an IPv4 address in IPv6 form.
  if (first_ten_zero && a[10] == 0xff && a[11] == 0xff)
    return ClassOfIPv4(std::uint32_t{a[12]} << 24 | std::uint32_t{a[13]} << 16 | std::uint32_t{a[14]} << 8 | a[15]);
  // Only :: and ::1 qualify; other addresses with 15 zero bytes fall through to the tests below.
  if (first_ten_zero && a[10] == 0 && a[11] == 0 && a[12] == 0 && a[13] == 0 && a[14] == 0 && a[15] <= 1)
    return AddressClass::kLocal;  // :: and ::1
  // The mask keeps the top 7 bits, so both fc and fd match.
  if ((a[0] & 0xfe) == 0xfc) return AddressClass::kPrivate;                   // fc00::/7
  // The top 10 bits are 1111111010, which covers fe80 through febf in the first two bytes.
  if (a[0] == 0xfe && (a[1] & 0xc0) == 0x80) return AddressClass::kLinkLocal;  // fe80::/10
  return AddressClass::kPublic;
}

// The length must cover the whole sockaddr_in or sockaddr_in6, otherwise the result is nullopt, as
// it is for every other family. The copies avoid reading through a cast pointer.
std::optional<AddressClass> ClassOfSocketAddress(const sockaddr* address, socklen_t length) {
  if (address == nullptr) return std::nullopt;
  if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
    sockaddr_in v4;
    std::memcpy(&v4, address, sizeof v4);
    return ClassOfIPv4(ntohl(v4.sin_addr.s_addr));
  }
  if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
    sockaddr_in6 v6;
    std::memcpy(&v6, address, sizeof v6);
    std::array<std::uint8_t, 16> bytes;
    std::memcpy(bytes.data(), &v6.sin6_addr, bytes.size());
    return ClassOfIPv6(bytes);
  }
  return std::nullopt;
}

// One pair of brackets is stripped, as in "[::1]", which then classifies as local. The text is
// copied into a std::string to get a NUL terminator for inet_pton. IPv4 is tried before IPv6. A
// zone suffix such as "%eth0" fails both parses and gives nullopt.
std::optional<AddressClass> ClassOfAddressText(std::string_view text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  if (text.empty() || text.size() > INET6_ADDRSTRLEN) return std::nullopt;
  const std::string z(text);
  in_addr v4;
  if (inet_pton(AF_INET, z.c_str(), &v4) == 1) return ClassOfIPv4(ntohl(v4.s_addr));
  in6_addr v6;
  if (inet_pton(AF_INET6, z.c_str(), &v6) == 1) {
    std::array<std::uint8_t, 16> bytes;
    std::memcpy(bytes.data(), &v6, bytes.size());
    return ClassOfIPv6(bytes);
  }
  return std::nullopt;
}

// The classes form a chain: local, then link-local, then private, then public. An address may
// reach its own class or any class further out, so kPublic cannot reach kPrivate.
bool AddressClassMayReach(AddressClass from, AddressClass to) {
  switch (from) {
    case AddressClass::kLocal:
      return true;
    case AddressClass::kLinkLocal:
      return to != AddressClass::kLocal;
    case AddressClass::kPrivate:
      return to == AddressClass::kPrivate || to == AddressClass::kPublic;
    case AddressClass::kPublic:
      return to == AddressClass::kPublic;
  }
  return false;
}

void UseLoopbackAddressClasses(const std::map<std::uint32_t, AddressClass>& classes) {
  LoopbackClasses& l = CurrentLoopbackClasses();
  std::lock_guard<std::mutex> lock(l.mutex);
  l.classes.clear();
  for (const auto& [address, c] : classes)
    if (InIPv4Range(address, 0x7f000000, 8)) l.classes.emplace(address, c);
  l.any = !l.classes.empty();
}

}  // namespace pindrel
