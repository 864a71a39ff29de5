// A channel over an outgoing TCP connection, and the socket helpers the TCP/IP
// receiver shares.
#pragma once

#include <QTcpSocket>

#include "calls/CustomChannel.h"

namespace calls {

class TTcpChannel final : public TCustomChannel {
 public:
  TTcpChannel(runtime::TDBIniFile& store, TReceiveCallback onReceive, std::string section, std::string key);

  // Connects and waits, with the event loop running, for the connection or
  // the error, at most ConnectWaitMs; a wait that runs out counts as a
  // connect error (a time-out). True when connected.
  bool Open() override;
  void Close() override;
  bool Send(const std::string& text) override;
  // "host:port"; a text without ":" gives 192.168.0.1 and port 23, a port
  // that is not a number gives 23.
  void LoadSettings() override;
  void SaveSettings() override;
  std::string ConnectErrorText() const override;
  std::string SendErrorText() const override;

  const std::string& Address() const { return address_; }
  void SetAddress(std::string address) { address_ = std::move(address); }
  int Port() const { return port_; }
  void SetPort(int port) { port_ = port; }
  // Last socket error code (SocketErrorCode), 0 none, -1 connect pending.
  int ErrorCode() const { return errorCode_; }
  // The longest Open waits, 10 s unless set.
  int ConnectWaitMs() const { return connectWaitMs_; }
  void SetConnectWaitMs(int ms) { connectWaitMs_ = ms; }

 private:
  QTcpSocket socket_;
  std::string address_ = "192.168.0.1";
  int port_ = 23;
  int errorCode_ = 0;
  int connectWaitMs_ = 10000;
};

// Host and port of a "host:port" text; fallbackHost and fallbackPort when
// there is no ":", fallbackPort when the port is not a number from 0 to 65535.
struct THostAndPort {
  std::string Host;
  int Port = 0;
  bool operator==(const THostAndPort&) const = default;
};
THostAndPort ParseHostAndPort(const std::string& text, const std::string& fallbackHost, int fallbackPort);

// The operator's number for a socket error: the Windows Sockets code the
// message has always named (10061 refused, 10060 timed out, ...), 20000 plus
// Qt's number for the few without one. Never 0 or -1.
int SocketErrorCode(QAbstractSocket::SocketError error);

// "Asynchronous socket error %d."
std::string SocketErrorText(int code);

}  // namespace calls
