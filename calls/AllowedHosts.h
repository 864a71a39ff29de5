// Which peers may connect to the TCP/IP receiver in server mode: the setting
// "Receiver"/"allowed_hosts", a comma text of addresses and networks
// ("192.168.1.10, 10.20.0.0/16, fd00::/8"). An empty text lets anyone in.
//
// IPv4 items match IPv4 peers. IPv6 items match IPv6 peers; an IPv4 peer
// (also one seen through an IPv6 socket as ::ffff:a.b.c.d) is matched by an
// IPv6 item only when the item's network covers that mapped address, as
// ::ffff:0:0/96 or ::/0 do.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calls {

inline constexpr const char* kAllowedHostsKey = "allowed_hosts";

// An IPv4 or IPv6 address as bytes in network order (IPv4: the first four).
struct TNetAddress {
  bool ipv6 = false;
  std::array<std::uint8_t, 16> bytes{};

  // The address as an IPv6 one: IPv4 as ::ffff:a.b.c.d.
  std::array<std::uint8_t, 16> AsIPv6() const;
  // An IPv4 address, or an IPv4-mapped IPv6 one (::ffff:a.b.c.d).
  std::optional<std::array<std::uint8_t, 4>> AsIPv4() const;
  bool operator==(const TNetAddress&) const = default;
};

// A dotted IPv4 or a textual IPv6 address (no zone, no prefix).
std::optional<TNetAddress> ParseNetAddress(std::string_view text);

// Why an item of the list was left out.
enum class THostItemError {
  kNotAnAddress,   // neither an address nor a network
  kPrefixTooLong,  // /33 on IPv4, /129 on IPv6
};

struct TBadHostItem {
  std::string item;
  THostItemError error = THostItemError::kNotAnAddress;
  bool operator==(const TBadHostItem&) const = default;
};

// The live-log line for a left-out item: the reason, then the item
// ("Left out of the allowed hosts (prefix longer than the address): ...").
std::string BadHostItemText(const TBadHostItem& bad);

class TAllowedHosts {
 public:
  // Bad items are left out and listed in Bad(). A text whose items are all
  // bad lets nobody in: a typing mistake must not open the port to everyone.
  explicit TAllowedHosts(std::string_view text = {});

  bool Anyone() const { return anyone_; }
  bool Allows(const TNetAddress& peer) const;
  const std::vector<TBadHostItem>& Bad() const { return bad_; }
  const std::string& Text() const { return text_; }

 private:
  struct TNetwork {
    TNetAddress address;
    int prefix = 0;
  };

  std::string text_;
  bool anyone_ = true;
  std::vector<TNetwork> networks_;
  std::vector<TBadHostItem> bad_;
};

}  // namespace calls
