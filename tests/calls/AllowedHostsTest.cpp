// Who may send calls to the TCP/IP receiver in server mode.
#include "calls/AllowedHosts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace calls {
namespace {

TEST(AllowedHostsTest, AddressesAndNetworksOfBothFamilies) {
  struct TCase {
    const char* text;
    const char* peer;
    bool allowed;
  };
  const TCase cases[] = {
      {"", "203.0.113.9", true},
      {"  ", "::1", true},
      {"192.168.1.10", "192.168.1.10", true},
      {"192.168.1.10", "192.168.1.11", false},
      {"192.168.1.0/24", "192.168.1.200", true},
      {"192.168.1.0/24", "192.168.2.1", false},
      {"10.0.0.0/8, 192.168.1.10", "10.200.3.4", true},
      {"10.0.0.0/8 ,192.168.1.10", "192.168.1.10", true},
      {"0.0.0.0/0", "198.51.100.7", true},
      {"0.0.0.0/0", "2001:db8::1", false},
      // An IPv4 peer seen through an IPv6 socket is an IPv4 peer ...
      {"192.168.1.10", "::ffff:192.168.1.10", true},
      {"10.0.0.0/8", "::ffff:10.1.1.1", true},
      // ... but an IPv4-compatible address is plain IPv6.
      {"10.0.0.0/8", "::10.0.1.1", false},
      // IPv6 networks are IPv6 networks: they let an IPv4 peer in only when
      // they cover its mapped address.
      {"::/0", "2001:db8::1", true},
      {"::/0", "10.0.0.1", true},
      {"::ffff:0:0/96", "10.1.2.3", true},
      {"::ffff:0:0/96", "::ffff:10.1.2.3", true},
      {"::ffff:0:0/96", "2001:db8::1", false},
      {"::ffff:192.168.1.0/120", "192.168.1.77", true},
      {"::ffff:192.168.1.0/120", "192.168.2.77", false},
      {"::ffff:10.0.0.0/80", "192.0.2.1", true},
      {"::ffff:10.0.0.0/80", "2001:db8::1", false},
      {"fd00::/8", "fd12:3456::1", true},
      {"fd00::/8", "fe80::1", false},
      {"fd00::/8", "253.0.0.1", false},
      {"::1", "::1", true},
      {"::1", "127.0.0.1", false},
      {"127.0.0.1", "::1", false},
      // A list whose every item is wrong lets nobody in, rather than everyone.
      {"192.168.1.300", "192.168.1.30", false},
      {"pbx.example, 10.0.0.1", "10.0.0.1", true},
      {"10.0.0.0/33", "10.0.0.1", false},
      {"::/129", "::1", false},
      {"10.0.0.0/", "10.0.0.1", false},
  };
  for (const TCase& c : cases) {
    const TAllowedHosts hosts(c.text);
    const std::optional<TNetAddress> peer = ParseNetAddress(c.peer);
    ASSERT_TRUE(peer.has_value()) << c.peer;
    EXPECT_EQ(hosts.Allows(*peer), c.allowed) << "\"" << c.text << "\" " << c.peer;
  }

  const TAllowedHosts bad("pbx.example, 10.0.0.1, 10.0.0.0/33, ::1/129, 10.0.0.0/, fd00::/-8, 10.0.0.0/32");
  EXPECT_EQ(bad.Bad(), (std::vector<TBadHostItem>{{"pbx.example", THostItemError::kNotAnAddress},
                                                  {"10.0.0.0/33", THostItemError::kPrefixTooLong},
                                                  {"::1/129", THostItemError::kPrefixTooLong},
                                                  {"10.0.0.0/", THostItemError::kNotAnAddress},
                                                  {"fd00::/-8", THostItemError::kNotAnAddress}}));
  EXPECT_EQ(BadHostItemText(bad.Bad()[1]), "Left out of the allowed hosts (prefix longer than the address): 10.0.0.0/33");
  EXPECT_EQ(BadHostItemText(bad.Bad()[0]),
            "Left out of the allowed hosts (neither an address nor a network): pbx.example");
}

}  // namespace
}  // namespace calls
