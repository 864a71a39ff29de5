// The TCP/IP receiver: listens for the PBX to connect (server mode, up to a
// number of PBXs at once) or connects to the PBX itself and retries every
// second (client mode), and pushes every chunk it reads into the call stream
// processor. Socket errors go to the live log once per distinct code until
// the next successful connection.
#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <atomic>
#include <string>
#include <vector>

#include "calls/ProgramRole.h"
#include "calls/ReceivedDataSink.h"
#include "calls/Receiver.h"

namespace runtime {
class TOperatorMessages;
}
namespace runtime {
class TDBIniFile;
}

namespace calls {

// Created on the main thread after the serial receiver; loads its settings
// and opens itself when "socket_active" is stored true. Destruction stores
// the settings and closes. Everything it is given is borrowed and must
// outlive it.
class TSocketReceiverDM final : public TReceiver {
 public:
  // The server listens on listenAddress (every interface unless given).
  TSocketReceiverDM(runtime::TDBIniFile& store, runtime::TOperatorMessages& messages, IReceivedDataSink& sink,
                    const IProgramRole& role, const QHostAddress& listenAddress = QHostAddress(QHostAddress::Any));
  ~TSocketReceiverDM() override;

  // Listen (true) or connect (false); a change while active closes, switches
  // and opens again.
  void SetServerMode(bool server);
  bool ServerMode() const { return serverMode_.load(); }
  // Stores the count and closes accepted connections, oldest first, until no
  // more than that many remain.
  void SetMaxConnections(int count);
  int MaxConnections() const { return maxConnections_; }
  // The PBX's host and the port (the server listens on the same port). Take
  // effect at the next open.
  const std::string& Host() const { return host_; }
  int Port() const { return port_; }
  void SetHostAndPort(std::string host, int port);

  // Writes "socket_active", "max_connections", "app_is_server" and "socket_info".
  void SaveSettings();

  // Server mode: at least one PBX connected; client mode: the client socket
  // is connected. Any thread.
  bool IsConnected() const override;
  // PBXs connected to the server now.
  int ConnectionCount() const { return connectionCount_.load(); }

 protected:
  void Open() override;
  void Close() override;
  void StoreSwitchState() override;

 private:
  void StartListening();
  void StopListening();
  void DropConnection(QTcpSocket* socket);
  void OnNewConnection();
  void OnClientConnected();
  void OnClientDisconnected();
  void OnRead(QTcpSocket& socket);
  void OnError(QAbstractSocket::SocketError error);
  void OnRetryTimer();

  runtime::TDBIniFile& store_;
  runtime::TOperatorMessages& messages_;
  IReceivedDataSink& sink_;
  const IProgramRole& role_;

  std::atomic<bool> serverMode_{true};  // read by IsConnected from any thread
  int maxConnections_ = 1;
  std::string host_ = "192.168.1.1";
  int port_ = 6000;
  const QHostAddress listenAddress_;
  int lastError_ = -1;  // code last shown, -1 none

  QTcpSocket client_;
  QTcpServer server_;
  std::vector<QTcpSocket*> connections_;  // accepted, oldest first; deleted later
  QTimer tmrRetry_;
  std::atomic<int> connectionCount_{0};
  std::atomic<bool> clientConnected_{false};
};

}  // namespace calls
