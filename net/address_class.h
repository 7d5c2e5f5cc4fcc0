// Which part of the network an IP address belongs to, for the rule that keeps
// a remote party's content away from the user's own network: content loaded
// from a public address may reach only public addresses; from a private one,
// private and public; from a local one, anything.
//
//   ClassOfAddressText("192.168.1.1")      == AddressClass::kPrivate
//   ClassOfAddressText("::ffff:127.0.0.1") == AddressClass::kLocal  // IPv4-mapped counts as its IPv4
//   AddressClassMayReach(AddressClass::kPublic, AddressClass::kPrivate) == false
//
// The classes:
//   public      everything below not named
//   private     10/8, 172.16/12, 192.168/16, 100.64/10 (carrier NAT), fc00::/7
//   link-local  169.254/16 (where cloud metadata answers), fe80::/10
//   local       127/8, 0.0.0.0 (and all of 0/8), ::1, ::
//
// The check belongs on the address a connection actually opens (libcurl's
// open-socket callback), not on a host name: a name may resolve otherwise the
// next time, and numeric spellings ("http://2130706433/") are many.
//
// Loopback servers in tests cannot stand on real private or public addresses:
// UseLoopbackAddressClasses() lets a test give single 127.x.y.z addresses
// the class of its choice (127.0.0.2 as "public", 127.0.0.3 as "private").
#pragma once

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

namespace pindrel {

enum class AddressClass { kPublic, kPrivate, kLinkLocal, kLocal };

// "public", "private", "link-local", "local".
const char* AddressClassName(AddressClass c);

// An IPv4 address in host byte order (127.0.0.1 == 0x7f000001).
AddressClass ClassOfIPv4(std::uint32_t address);
// An IPv6 address, its 16 bytes in network order.
AddressClass ClassOfIPv6(const std::array<std::uint8_t, 16>& address);
// An AF_INET or AF_INET6 socket address; nullopt for any other family or a
// length too short for its family.
std::optional<AddressClass> ClassOfSocketAddress(const sockaddr* address, socklen_t length);
// A numeric address as text ("10.0.0.1", "fe80::1", "[::1]"); nullopt for
// anything that is not one.
std::optional<AddressClass> ClassOfAddressText(std::string_view text);

// Whether content loaded from an address of class `from` may open a
// connection to one of class `to`. Link-local content is taken as private
// content that may also reach its own link.
bool AddressClassMayReach(AddressClass from, AddressClass to);

// Test seam: from now on, in this process, the listed loopback addresses
// (host byte order, each within 127/8) have the given classes instead of
// "local"; an empty map undoes it. Addresses outside 127/8 are ignored.
void UseLoopbackAddressClasses(const std::map<std::uint32_t, AddressClass>& classes);

}  // namespace pindrel
