// Any allowed-hosts text: no crash; every item is either a network or
// reported bad; an address that parses prints and parses back the same; a
// network allows its own address. The bytes after a 0xFF are peers to check.
#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "calls/AllowedHosts.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckAddress(std::string_view text) {
  const std::optional<calls::TNetAddress> address = calls::ParseNetAddress(text);
  if (!address) return;
  char printed[INET6_ADDRSTRLEN] = {};
  Require(::inet_ntop(address->ipv6 ? AF_INET6 : AF_INET, address->bytes.data(), printed, sizeof printed) != nullptr);
  Require(calls::ParseNetAddress(printed) == address);
  // An address allows itself, and an IPv4 one its mapped IPv6 form.
  Require(calls::TAllowedHosts(printed).Allows(*address));
  if (const auto ipv4 = address->AsIPv4()) {
    calls::TNetAddress mapped;
    mapped.ipv6 = true;
    mapped.bytes = address->AsIPv6();
    Require(mapped.AsIPv4() == ipv4);
    Require(calls::TAllowedHosts(printed).Allows(mapped));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string_view peers;
  if (const std::size_t separator = text.find('\xff'); separator != std::string_view::npos) {
    peers = text.substr(separator + 1);
    text = text.substr(0, separator);
  }
  const calls::TAllowedHosts hosts(text);
  Require(hosts.Text().size() <= text.size());
  for (const calls::TBadHostItem& bad : hosts.Bad()) {
    Require(!bad.item.empty() && hosts.Text().find(bad.item) != std::string::npos);
    Require(!calls::BadHostItemText(bad).empty());
  }
  // Empty lets anyone in; anything else lets in only what it names.
  Require(hosts.Anyone() == std::all_of(hosts.Text().begin(), hosts.Text().end(), [](char c) {
            return c == ',' || static_cast<unsigned char>(c) <= ' ';
          }));

  while (!peers.empty()) {
    const std::size_t comma = peers.find(',');
    const std::string_view peer = peers.substr(0, comma);
    peers = comma == std::string_view::npos ? std::string_view() : peers.substr(comma + 1);
    CheckAddress(peer);
    if (const auto address = calls::ParseNetAddress(peer)) (void)hosts.Allows(*address);
  }
  const std::size_t comma = text.find(',');
  CheckAddress(text.substr(0, comma == std::string_view::npos ? text.size() : comma));
  return 0;
}
