#include "calls/AllowedHosts.h"

#include <QString>

namespace calls {

namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

QHostAddress PlainAddress(const QHostAddress& address) {
  bool isIPv4 = false;
  const quint32 ipv4 = address.toIPv4Address(&isIPv4);
  return isIPv4 ? QHostAddress(ipv4) : address;
}

TAllowedHosts::TAllowedHosts(std::string_view text) : text_(Trimmed(text)) {
  std::string_view rest = text_;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = Trimmed(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (item.empty()) continue;
    anyone_ = false;
    const QString written = QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size()));
    std::pair<QHostAddress, int> network;
    if (written.contains('/')) {
      network = QHostAddress::parseSubnet(written);
    } else {
      const QHostAddress address(written);
      network = {address, address.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128};
    }
    if (network.first.isNull() || network.second < 0) {
      ignored_.emplace_back(item);
      continue;
    }
    network.first = PlainAddress(network.first);
    if (network.first.protocol() == QAbstractSocket::IPv4Protocol && network.second > 32) {
      network.second -= 96;  // an IPv4-mapped network written in IPv6
    }
    networks_.push_back(network);
  }
}

bool TAllowedHosts::Allows(const QHostAddress& peer) const {
  if (anyone_) return true;
  const QHostAddress plain = PlainAddress(peer);
  for (const auto& [network, prefix] : networks_) {
    if (plain.isInSubnet(network, prefix)) return true;
  }
  return false;
}

}  // namespace calls
