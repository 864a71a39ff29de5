/*
 * Parses the allowed-hosts text once, at construction, into address and prefix networks, then
 * answers for each peer whether any network covers it. Items are split on commas and trimmed. Each
 * parsed item becomes a network and each unparsable one a TBadHostItem; any non-empty item, good
 * or bad, turns off letting everyone in. Allows compares IPv4 networks with the peer's IPv4 form
 * and IPv6 networks with its IPv6 form, so a peer seen as ::ffff:a.b.c.d can also match a plain
 * IPv4 item.
 */
#include "calls/AllowedHosts.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace calls {

namespace {

// Strips every byte up to and including the space, so tabs, line ends and other control bytes
// around an item are dropped too.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

constexpr std::array<std::uint8_t, 12> kMappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

// The first prefix bits of both are equal.
bool SamePrefix(const std::uint8_t* a, const std::uint8_t* b, int prefix) {
  // Whole bytes are compared first, then the leading bits of the next byte. For prefix 12: one
  // byte, then mask 0xf0, so 10.20.x.x and 10.31.x.x match (0x14 and 0x1f both give 0x10). Prefix
  // 0 compares nothing and matches everything; 32 or 128 leaves rest at 0, so no byte past the
  // address is read.
  const int whole = prefix / 8;
  if (std::memcmp(a, b, static_cast<std::size_t>(whole)) != 0) return false;
  const int rest = prefix % 8;
  if (rest == 0) return true;
  const auto mask = static_cast<std::uint8_t>(0xff << (8 - rest));
  return (a[whole] & mask) == (b[whole] & mask);
}

// Decimal digits only, no sign; nullopt otherwise. Large values stay large.
std::optional<int> PrefixOf(std::string_view text) {
  // At most four digits keeps the value within 9999, so it cannot overflow, and "0033" reads as
  // 33.
  if (text.empty() || text.size() > 4) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::array<std::uint8_t, 16> TNetAddress::AsIPv6() const {
  if (ipv6) return bytes;
  std::array<std::uint8_t, 16> mapped{};
  std::copy(kMappedPrefix.begin(), kMappedPrefix.end(), mapped.begin());
  std::copy(bytes.begin(), bytes.begin() + 4, mapped.begin() + 12);
  return mapped;
}

std::optional<std::array<std::uint8_t, 4>> TNetAddress::AsIPv4() const {
  if (ipv6 && !std::equal(kMappedPrefix.begin(), kMappedPrefix.end(), bytes.begin())) return std::nullopt;
  std::array<std::uint8_t, 4> ipv4{};
  std::copy_n(bytes.begin() + (ipv6 ? 12 : 0), 4, ipv4.begin());
  return ipv4;
}

std::optional<TNetAddress> ParseNetAddress(std::string_view text) {
  // inet_pton needs a terminated string; no address is longer than this.
  if (text.empty() || text.size() > 45) return std::nullopt;
  const std::string terminated(text);
  TNetAddress address;
  // IPv4 is tried first. For AF_INET only the first four bytes are written, and the rest stay
  // zero.
  if (::inet_pton(AF_INET, terminated.c_str(), address.bytes.data()) == 1) return address;
  if (::inet_pton(AF_INET6, terminated.c_str(), address.bytes.data()) == 1) {
    address.ipv6 = true;
    return address;
  }
  return std::nullopt;
}

std::string BadHostItemText(const TBadHostItem& bad) {
  switch (bad.error) {
    case THostItemError::kPrefixTooLong:
      return "Left out of the allowed hosts (prefix longer than the address): " + bad.item;
    case THostItemError::kNotAnAddress:
      break;
  }
  return "Left out of the allowed hosts (neither an address nor a network): " + bad.item;
}

TAllowedHosts::TAllowedHosts(std::string_view text) : text_(Trimmed(text)) {
  std::string_view rest = text_;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = Trimmed(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    // Empty items, as from ",," or a trailing comma, are skipped and leave anyone_ as it was.
    if (item.empty()) continue;
    anyone_ = false;
    const std::size_t slash = item.find('/');
    const std::optional<TNetAddress> address = ParseNetAddress(Trimmed(item.substr(0, slash)));
    if (!address) {
      bad_.push_back({std::string(item), THostItemError::kNotAnAddress});
      continue;
    }
    const int bits = address->ipv6 ? 128 : 32;
    // Without a slash the item is a single host: /32 for IPv4, /128 for IPv6.
    int prefix = bits;
    if (slash != std::string_view::npos) {
      const std::optional<int> written = PrefixOf(Trimmed(item.substr(slash + 1)));
      if (!written) {
        bad_.push_back({std::string(item), THostItemError::kNotAnAddress});
        continue;
      }
      if (*written > bits) {
        bad_.push_back({std::string(item), THostItemError::kPrefixTooLong});
        continue;
      }
      prefix = *written;
    }
    networks_.push_back({*address, prefix});
  }
}

bool TAllowedHosts::Allows(const TNetAddress& peer) const {
  if (anyone_) return true;
  // Both forms of the peer are computed once, outside the loop. peerIPv4 is empty for an IPv6 peer
  // that is not IPv4-mapped, which no IPv4 network then matches.
  const std::optional<std::array<std::uint8_t, 4>> peerIPv4 = peer.AsIPv4();
  const std::array<std::uint8_t, 16> peerIPv6 = peer.AsIPv6();
  for (const TNetwork& network : networks_) {
    if (network.address.ipv6) {
      if (SamePrefix(network.address.bytes.data(), peerIPv6.data(), network.prefix)) return true;
    } else if (peerIPv4 && SamePrefix(network.address.bytes.data(), peerIPv4->data(), network.prefix)) {
      return true;
    }
  }
  return false;
}

}  // namespace calls
