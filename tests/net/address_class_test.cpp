// The classes of IP addresses (net/address_class.h): every boundary of every
// range, IPv4-mapped IPv6, the spellings that are not addresses, which class
// may reach which, and the loopback seam that tests stand on.
#include "net/address_class.h"

#include <gtest/gtest.h>

#include <string>

namespace pindrel {
namespace {

using C = AddressClass;

// Each row pairs a text with its expected class, or nullopt when the text must not parse as an
// address at all; every range is probed at its first and last address and at the neighbours just
// outside it, so a wrong prefix length shows as a row that flips to or from public.
TEST(AddressClass, EveryRangeAndItsBoundaries) {
  const struct Row {
    const char* address;
    std::optional<C> expected;
  } rows[] = {
      // local: 127/8, 0/8, ::, ::1
      {"127.0.0.0", C::kLocal}, {"127.0.0.1", C::kLocal}, {"127.255.255.255", C::kLocal},
      {"126.255.255.255", C::kPublic}, {"128.0.0.0", C::kPublic},
      {"0.0.0.0", C::kLocal}, {"0.255.255.255", C::kLocal}, {"1.0.0.0", C::kPublic},
      {"::", C::kLocal}, {"::1", C::kLocal}, {"::2", C::kPublic},
      // private: 10/8
      {"9.255.255.255", C::kPublic}, {"10.0.0.0", C::kPrivate}, {"10.255.255.255", C::kPrivate},
      {"11.0.0.0", C::kPublic},
      // 172.16/12
      {"172.15.255.255", C::kPublic}, {"172.16.0.0", C::kPrivate}, {"172.31.255.255", C::kPrivate},
      {"172.32.0.0", C::kPublic},
      // 192.168/16
      {"192.167.255.255", C::kPublic}, {"192.168.0.0", C::kPrivate}, {"192.168.255.255", C::kPrivate},
      {"192.169.0.0", C::kPublic},
      // 100.64/10
      {"100.63.255.255", C::kPublic}, {"100.64.0.0", C::kPrivate}, {"100.127.255.255", C::kPrivate},
      {"100.128.0.0", C::kPublic},
      // link-local: 169.254/16
      {"169.253.255.255", C::kPublic}, {"169.254.0.0", C::kLinkLocal}, {"169.254.169.254", C::kLinkLocal},
      {"169.254.255.255", C::kLinkLocal}, {"169.255.0.0", C::kPublic},
      // fc00::/7
      {"fbff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", C::kPublic}, {"fc00::", C::kPrivate},
      {"fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", C::kPrivate}, {"fe00::", C::kPublic},
      // fe80::/10
      {"fe7f:ffff:ffff:ffff:ffff:ffff:ffff:ffff", C::kPublic}, {"fe80::", C::kLinkLocal},
      {"febf:ffff:ffff:ffff:ffff:ffff:ffff:ffff", C::kLinkLocal}, {"fec0::", C::kPublic},
      // IPv4-mapped IPv6 is its IPv4
      {"::ffff:127.0.0.1", C::kLocal}, {"::ffff:7f00:1", C::kLocal}, {"::ffff:10.1.2.3", C::kPrivate},
      {"::ffff:169.254.169.254", C::kLinkLocal}, {"::ffff:0.0.0.0", C::kLocal}, {"::ffff:8.8.8.8", C::kPublic},
      {"[::1]", C::kLocal}, {"[fe80::1]", C::kLinkLocal},
      // public
      {"8.8.8.8", C::kPublic}, {"2001:db8::1", C::kPublic}, {"255.255.255.255", C::kPublic},
      // not addresses: names and the numeric spellings only a URL parser takes
      {"localhost", std::nullopt}, {"2130706433", std::nullopt}, {"0x7f.1", std::nullopt},
      {"127.1", std::nullopt}, {"", std::nullopt}, {"[::1", std::nullopt}, {"1.2.3.4.5", std::nullopt},
  };
  // SCOPED_TRACE labels every failure with the row's address, since the loop alone would report
  // only a line.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.address);
    const std::optional<C> got = ClassOfAddressText(r.address);
    // ASSERT ends the test at the first row whose parseability disagrees, so the dereference of
    // both optionals below only runs when both hold a value.
    ASSERT_EQ(got.has_value(), r.expected.has_value());
    if (got) {
      // Classes are compared through their names, so a failure prints readable text instead of an
      // enum value.
      EXPECT_STREQ(AddressClassName(*got), AddressClassName(*r.expected));
    }
  }
}

// The order of `all` is the order of trust: each class reaches itself and every class before it,
// so public content reaches only public and local content reaches all four.
TEST(AddressClass, WhatContentFromEachClassMayReach) {
  const C all[] = {C::kPublic, C::kPrivate, C::kLinkLocal, C::kLocal};
  // rows: from; columns: public, private, link-local, local
  const struct Row {
    C from;
    bool reach[4];
  } rows[] = {
      {C::kPublic, {true, false, false, false}},
      {C::kPrivate, {true, true, false, false}},
      {C::kLinkLocal, {true, true, true, false}},
      {C::kLocal, {true, true, true, true}},
  };
  // All sixteen ordered pairs are checked, each failure naming its pair as from -> to.
  for (const Row& r : rows)
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(AddressClassMayReach(r.from, all[i]), r.reach[i])
          << AddressClassName(r.from) << " -> " << AddressClassName(all[i]);
}

TEST(AddressClass, TheLoopbackSeamClassesSingleLoopbackAddressesOnly) {
  UseLoopbackAddressClasses({{0x7f000002, C::kPublic}, {0x7f000003, C::kPrivate}, {0x0a000001, C::kPublic}});
  EXPECT_EQ(ClassOfAddressText("127.0.0.2"), C::kPublic);
  // The IPv4-mapped spelling finds the same override, since a mapped address is classed as its
  // IPv4.
  EXPECT_EQ(ClassOfAddressText("::ffff:127.0.0.2"), C::kPublic);
  EXPECT_EQ(ClassOfAddressText("127.0.0.3"), C::kPrivate);
  EXPECT_EQ(ClassOfAddressText("127.0.0.1"), C::kLocal);
  EXPECT_EQ(ClassOfAddressText("10.0.0.1"), C::kPrivate);  // outside 127/8: not taken
  UseLoopbackAddressClasses({});
  EXPECT_EQ(ClassOfAddressText("127.0.0.2"), C::kLocal);
}

}  // namespace
}  // namespace pindrel
