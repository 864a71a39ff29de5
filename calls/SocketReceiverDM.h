// The TCP/IP receiver: listens for the PBX to connect (server mode, up to a
// number of PBXs at once) or connects to the PBX itself and retries every
// second (client mode), and pushes every chunk it reads into the call stream
// processor. Socket errors go to the live log once per distinct code until
// the next successful connection.
//
// Reading is bounded by the room the processor has, and a pause only stops
// reading: Qt's own buffer of each socket is limited, so unread bytes wait
// in the system's socket buffer and TCP's flow control holds the PBX back.
// A connection that ends is read to its last byte before it is let go.
#pragma once

#include <chrono>
#include <functional>
#include <map>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <atomic>
#include <string>
#include <vector>

#include "calls/AllowedHosts.h"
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

// Where the server listens for the host of "socket_info": every interface
// for an empty host; the address itself when this computer has it (any
// loopback address does). A host that is not one of this computer's
// addresses (the PBX's address kept from client mode, a name) gives every
// interface and sets notLocal, so a server that worked before an address was
// honoured keeps receiving.
QHostAddress ServerAddressFor(const std::string& host, bool& notLocal);

// Sets TCP keep-alive with short timers on a connected socket: a peer that
// vanished without closing (power cut, pulled cable) is noticed within a
// minute or so instead of the system's two hours.
void SetShortKeepAlive(qintptr descriptor);

// Created on the main thread after the serial receiver; loads its settings
// and opens itself when "socket_active" is stored true. Destruction stores
// the settings and closes. Everything it is given is borrowed and must
// outlive it.
class TSocketReceiverDM final : public TReceiver {
 public:
  using TSteadyNow = std::function<std::chrono::steady_clock::time_point()>;
  // steadyNow tells how long connections have been silent and when a
  // refusal was last shown; the system's steady clock unless given.
  TSocketReceiverDM(runtime::TDBIniFile& store, runtime::TOperatorMessages& messages, IReceivedDataSink& sink,
                    const IProgramRole& role, TSteadyNow steadyNow = {});
  ~TSocketReceiverDM() override;

  // Listen (true) or connect (false); a change while active closes, switches
  // and opens again.
  void SetServerMode(bool server);
  bool ServerMode() const { return serverMode_.load(); }
  // Stores the count and closes accepted connections, oldest first, until no
  // more than that many remain.
  void SetMaxConnections(int count);
  int MaxConnections() const { return maxConnections_; }
  // When every connection is taken, a new one from an allowed host replaces
  // the connection silent longest, once that has been silent this many
  // seconds ("replace_silent_after"); 0: never, the new one is refused.
  void SetReplaceSilentAfter(int seconds);
  int ReplaceSilentAfter() const { return replaceSilentAfter_; }
  // The PBX's host and the port. The server listens on the same port, at
  // the host when it is an address of this computer and on every interface
  // when the host is empty (or not this computer's: see ServerAddressFor).
  // Take effect at the next open.
  const std::string& Host() const { return host_; }
  int Port() const { return port_; }
  void SetHostAndPort(std::string host, int port);
  // Server mode only: the peers that may connect ("allowed_hosts"); others
  // are closed at once, with one live-log line per address and minute.
  void SetAllowedHosts(std::string_view text);
  const TAllowedHosts& AllowedHosts() const { return allowedHosts_; }

  // Writes "socket_active", "max_connections", "app_is_server", "socket_info",
  // "allowed_hosts" and "replace_silent_after".
  void SaveSettings();

  // Server mode: at least one PBX connected; client mode: the client socket
  // is connected. Any thread.
  bool IsConnected() const override;
  // PBXs connected to the server now.
  int ConnectionCount() const { return connectionCount_.load(); }
  // Where the server listens now; null when it does not.
  QHostAddress ListeningAddress() const;

 protected:
  void Open() override;
  void Close() override;
  void StopReading() override;
  void ResumeReading() override;
  void StoreSwitchState() override;

 private:
  void StartListening();
  void StopListening();
  void ConnectClient();
  // Lets a connection go without reading it (refused, one too many).
  void DropConnection(QTcpSocket* socket);
  // Reads what the connection still holds, then lets it go.
  void RetireConnection(QTcpSocket* socket);
  bool Refuse(QTcpSocket& socket);
  // All slots taken: the connection silent longest, if it has been silent
  // long enough, goes (read to its end) and true is returned.
  bool FreeSilentSlot(const std::string& newcomer);
  // One live-log line per kind, address and minute.
  void ShowOncePerMinute(const std::string& key, const std::string& text);
  void Heard(QTcpSocket* socket);
  void OnConnectionEnded(QTcpSocket* socket);
  // An ended connection goes once everything it held has been read.
  void ForgetIfRead(QTcpSocket* socket);
  void OnNewConnection();
  void OnClientConnected();
  void OnClientDisconnected();
  // Reads as much as the processor has room for; with everything, reads all
  // the socket holds (a connection that ends).
  void OnRead(QTcpSocket& socket, bool everything = false);
  void ReadAll();
  void OnError(QAbstractSocket::SocketError error);
  void OnConnectionError(QTcpSocket* socket, QAbstractSocket::SocketError error);
  void ReportError(QAbstractSocket::SocketError error);
  void OnRetryTimer();

  runtime::TDBIniFile& store_;
  runtime::TOperatorMessages& messages_;
  IReceivedDataSink& sink_;
  const IProgramRole& role_;

  std::atomic<bool> serverMode_{true};  // read by IsConnected from any thread
  int maxConnections_ = 1;
  std::string host_ = "192.168.1.1";
  int port_ = 6000;
  int replaceSilentAfter_ = 60;
  std::string listenNoted_;  // the host last noted as not this computer's
  TSteadyNow steadyNow_;
  int lastError_ = -1;  // code last shown, -1 none
  TAllowedHosts allowedHosts_;
  // When each refusal or replacement (kind and address) was last shown.
  std::map<std::string, std::chrono::steady_clock::time_point> refusalShown_;
  // When each accepted connection last brought a byte, and how many bytes
  // then waited unread (a paused receiver reads nothing, but what grows
  // there has arrived).
  struct THeard {
    std::chrono::steady_clock::time_point at;
    qint64 waiting = 0;
  };
  std::map<QTcpSocket*, THeard> lastHeard_;
  bool open_ = false;         // listening or connecting/connected, paused or not
  bool readPaused_ = false;   // a pause holds: nothing is read

  QTcpSocket client_;
  QTcpServer server_;
  std::vector<QTcpSocket*> connections_;  // accepted, oldest first; deleted later
  std::vector<QTcpSocket*> ended_;        // the PBX has gone; read until empty
  QTimer tmrRetry_;
  // Reads again soon while bytes wait that the processor had no room for.
  QTimer readAgain_;
  std::atomic<int> connectionCount_{0};
  std::atomic<bool> clientConnected_{false};
};

}  // namespace calls
