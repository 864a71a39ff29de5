#include "calls/SocketReceiverDM.h"

#include <algorithm>

#include "runtime/OperatorMessages.h"
#include "calls/TcpChannel.h"
#include "runtime/IniFile.h"

namespace calls {

TSocketReceiverDM::TSocketReceiverDM(runtime::TDBIniFile& store, runtime::TOperatorMessages& messages,
                                     IReceivedDataSink& sink, const IProgramRole& role,
                                     const QHostAddress& listenAddress)
    : store_(store), messages_(messages), sink_(sink), role_(role), listenAddress_(listenAddress) {
  tmrRetry_.setInterval(1000);
  QObject::connect(&tmrRetry_, &QTimer::timeout, &tmrRetry_, [this] { OnRetryTimer(); });
  QObject::connect(&client_, &QTcpSocket::connected, &client_, [this] { OnClientConnected(); });
  QObject::connect(&client_, &QTcpSocket::disconnected, &client_, [this] { OnClientDisconnected(); });
  QObject::connect(&client_, &QTcpSocket::readyRead, &client_, [this] { OnRead(client_); });
  QObject::connect(&client_, &QTcpSocket::errorOccurred, &client_,
                   [this](QAbstractSocket::SocketError error) { OnError(error); });
  QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { OnNewConnection(); });
  QObject::connect(&server_, &QTcpServer::acceptError, &server_,
                   [this](QAbstractSocket::SocketError error) { OnError(error); });

  const THostAndPort where = ParseHostAndPort(store_.ReadString(kReceiverSection, "socket_info", ""), host_, port_);
  host_ = where.Host;
  port_ = where.Port;
  serverMode_.store(store_.ReadBool(kReceiverSection, "app_is_server", true));
  maxConnections_ = std::max(0, store_.ReadInteger(kReceiverSection, "max_connections", 1));
  if (store_.ReadBool(kReceiverSection, "socket_active", false)) Open();
}

TSocketReceiverDM::~TSocketReceiverDM() {
  SaveSettings();
  Close();
  client_.disconnect();
  server_.disconnect();
}

void TSocketReceiverDM::SaveSettings() {
  store_.WriteBool(kReceiverSection, "socket_active", SwitchedOn());
  store_.WriteInteger(kReceiverSection, "max_connections", maxConnections_);
  store_.WriteBool(kReceiverSection, "app_is_server", serverMode_.load());
  store_.WriteString(kReceiverSection, "socket_info", host_ + ":" + std::to_string(port_));
}

void TSocketReceiverDM::StoreSwitchState() {
  store_.WriteBool(kReceiverSection, "socket_active", SwitchedOn());
  store_.UpdateFile();
}

void TSocketReceiverDM::SetHostAndPort(std::string host, int port) {
  host_ = std::move(host);
  port_ = port;
}

void TSocketReceiverDM::SetServerMode(bool server) {
  if (server == serverMode_.load()) return;
  if (Active()) {
    Close();
    serverMode_.store(server);
    Open();
  } else {
    serverMode_.store(server);
  }
}

void TSocketReceiverDM::SetMaxConnections(int count) {
  maxConnections_ = std::max(0, count);
  while (connections_.size() > static_cast<size_t>(maxConnections_)) DropConnection(connections_.front());
}

bool TSocketReceiverDM::IsConnected() const {
  return serverMode_ ? connectionCount_.load() > 0 : clientConnected_.load();
}

void TSocketReceiverDM::Open() {
  if (!role_.IsReceiver()) return;
  if (serverMode_) {
    SetActive(true);
    StartListening();
  } else {
    client_.abort();
    tmrRetry_.stop();
    SetActive(true);
    client_.connectToHost(QString::fromStdString(host_), static_cast<quint16>(port_));
  }
}

void TSocketReceiverDM::Close() {
  tmrRetry_.stop();
  SetActive(false);
  lastError_ = -1;
  StopListening();
  client_.abort();
  clientConnected_.store(false);
}

void TSocketReceiverDM::StartListening() {
  if (server_.isListening()) return;
  if (!server_.listen(listenAddress_, static_cast<quint16>(port_))) {
    // Shown like any socket error; the port is tried again every second.
    const QAbstractSocket::SocketError error = server_.serverError();
    OnError(error == QAbstractSocket::UnknownSocketError ? QAbstractSocket::SocketAddressNotAvailableError : error);
  }
}

void TSocketReceiverDM::StopListening() {
  server_.close();
  while (!connections_.empty()) DropConnection(connections_.front());
}

void TSocketReceiverDM::DropConnection(QTcpSocket* socket) {
  const auto found = std::find(connections_.begin(), connections_.end(), socket);
  if (found != connections_.end()) {
    connections_.erase(found);
    connectionCount_.store(static_cast<int>(connections_.size()));
  }
  socket->disconnect();
  socket->abort();
  socket->deleteLater();
}

void TSocketReceiverDM::OnNewConnection() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    lastError_ = -1;
    if (connections_.size() >= static_cast<size_t>(maxConnections_)) {
      // One PBX too many: closed without a word.
      DropConnection(socket);
      continue;
    }
    connections_.push_back(socket);
    connectionCount_.store(static_cast<int>(connections_.size()));
    SetActive(true);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { OnRead(*socket); });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
      OnRead(*socket);
      DropConnection(socket);
    });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket,
                     [this](QAbstractSocket::SocketError error) { OnError(error); });
    if (socket->bytesAvailable() > 0) OnRead(*socket);
  }
}

void TSocketReceiverDM::OnClientConnected() {
  lastError_ = -1;
  clientConnected_.store(true);
  SetActive(true);
}

void TSocketReceiverDM::OnClientDisconnected() {
  clientConnected_.store(false);
  OnRead(client_);
  if (Active()) tmrRetry_.start();
}

void TSocketReceiverDM::OnRead(QTcpSocket& socket) {
  const QByteArray bytes = socket.readAll();
  if (!bytes.isEmpty()) sink_.Push(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

void TSocketReceiverDM::OnError(QAbstractSocket::SocketError error) {
  // Qt reports a PBX hanging up as an error before the disconnect; the
  // disconnect handles it.
  if (error == QAbstractSocket::RemoteHostClosedError) return;
  if (!Active()) return;
  const int code = SocketErrorCode(error);
  if (code != lastError_) {
    messages_.LiveLog(SocketErrorText(code));
    lastError_ = code;
  }
  if (serverMode_) {
    StopListening();
    if (!server_.listen(listenAddress_, static_cast<quint16>(port_))) tmrRetry_.start();
  } else {
    if (client_.state() == QAbstractSocket::ConnectedState) client_.abort();
    clientConnected_.store(false);
    tmrRetry_.start();
  }
}

void TSocketReceiverDM::OnRetryTimer() {
  tmrRetry_.stop();
  Open();
}

}  // namespace calls
