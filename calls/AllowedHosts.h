// Which peers may connect to the TCP/IP receiver in server mode: the setting
// "Receiver"/"allowed_hosts", a comma text of addresses and networks
// ("192.168.1.10, 10.20.0.0/16, fd00::/8"). An empty text lets anyone in.
#pragma once

#include <QHostAddress>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace calls {

inline constexpr const char* kAllowedHostsKey = "allowed_hosts";

class TAllowedHosts {
 public:
  // Items that are neither an address nor a network are left out and listed
  // in Ignored(). A text whose items are all ignored lets nobody in: a typing
  // mistake must not open the port to everyone.
  explicit TAllowedHosts(std::string_view text = {});

  bool Anyone() const { return anyone_; }
  // IPv4 peers seen through an IPv6 socket (::ffff:a.b.c.d) count as IPv4.
  bool Allows(const QHostAddress& peer) const;
  const std::vector<std::string>& Ignored() const { return ignored_; }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  bool anyone_ = true;
  std::vector<std::pair<QHostAddress, int>> networks_;
  std::vector<std::string> ignored_;
};

// The address as the operator writes it: IPv4-mapped IPv6 addresses as IPv4.
QHostAddress PlainAddress(const QHostAddress& address);

}  // namespace calls
