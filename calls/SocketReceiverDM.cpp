#include "calls/SocketReceiverDM.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <QNetworkInterface>

#include <algorithm>
#include <vector>

#include "runtime/OperatorMessages.h"
#include "calls/TcpChannel.h"
#include "runtime/IniFile.h"

namespace calls {

namespace {

// Qt's own buffer of each socket: beyond it unread bytes stay with the system,
// whose full socket buffer closes TCP's window on the PBX.
constexpr qint64 kSocketReadBuffer = 64 * 1024;
// How soon bytes that found no room in the processor are tried again.
constexpr int kReadAgainMs = 10;
// Reading a connection that ends stops after this many buffers, so a peer
// that keeps sending cannot hold the main thread.
constexpr int kFinalReads = 256;
constexpr auto kRefusalShownEvery = std::chrono::minutes(1);
constexpr int kDefaultReplaceSilentAfter = 60;
// Keep-alive: first probe after 30 s of silence, then every 10 s; three
// unanswered probes end the connection.
constexpr int kKeepAliveIdle = 30;
constexpr int kKeepAliveInterval = 10;
constexpr int kKeepAliveProbes = 3;

void ShowBadHosts(runtime::TOperatorMessages& messages, const TAllowedHosts& hosts) {
  for (const TBadHostItem& bad : hosts.Bad()) {
    messages.LiveLog(BadHostItemText(bad));
  }
}

TNetAddress NetAddressOf(const QHostAddress& address) {
  TNetAddress net;
  if (address.protocol() == QAbstractSocket::IPv4Protocol) {
    const quint32 ipv4 = address.toIPv4Address();
    for (int i = 0; i < 4; ++i) net.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(ipv4 >> (24 - 8 * i));
    return net;
  }
  net.ipv6 = true;
  const Q_IPV6ADDR ipv6 = address.toIPv6Address();
  for (std::size_t i = 0; i < 16; ++i) net.bytes[i] = ipv6[i];
  return net;
}

// The address as the operator writes it: IPv4-mapped IPv6 addresses as IPv4.
QHostAddress PlainAddress(const QHostAddress& address) {
  bool isIPv4 = false;
  const quint32 ipv4 = address.toIPv4Address(&isIPv4);
  return isIPv4 ? QHostAddress(ipv4) : address;
}

// Bytes that arrived and wait unread, in Qt's buffer and the system's.
qint64 BytesWaiting(QTcpSocket& socket) {
  qint64 waiting = std::max<qint64>(0, socket.bytesAvailable());
  const qintptr fd = socket.socketDescriptor();
  int queued = 0;
  if (fd >= 0 && ::ioctl(static_cast<int>(fd), FIONREAD, &queued) == 0 && queued > 0) waiting += queued;
  return waiting;
}

}  // namespace

QHostAddress ServerAddressFor(const std::string& host, bool& notLocal) {
  notLocal = false;
  const QString text = QString::fromStdString(host).trimmed();
  if (text.isEmpty()) return QHostAddress(QHostAddress::Any);
  const QHostAddress address(text);
  if (!address.isNull()) {
    if (address.isLoopback() || address == QHostAddress(QHostAddress::AnyIPv4) ||
        address == QHostAddress(QHostAddress::AnyIPv6)) {
      return address;
    }
    for (const QHostAddress& own : QNetworkInterface::allAddresses()) {
      if (own.isEqual(address, QHostAddress::TolerantConversion)) return address;
    }
  }
  notLocal = true;
  return QHostAddress(QHostAddress::Any);
}

void SetShortKeepAlive(qintptr descriptor) {
  if (descriptor < 0) return;
  const int fd = static_cast<int>(descriptor);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepAliveIdle, sizeof kKeepAliveIdle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepAliveInterval, sizeof kKeepAliveInterval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepAliveProbes, sizeof kKeepAliveProbes);
}

TSocketReceiverDM::TSocketReceiverDM(runtime::TDBIniFile& store, runtime::TOperatorMessages& messages,
                                     IReceivedDataSink& sink, const IProgramRole& role, TSteadyNow steadyNow)
    : store_(store),
      messages_(messages),
      sink_(sink),
      role_(role),
      steadyNow_(steadyNow ? std::move(steadyNow) : TSteadyNow([] { return std::chrono::steady_clock::now(); })) {
  tmrRetry_.setInterval(1000);
  QObject::connect(&tmrRetry_, &QTimer::timeout, &tmrRetry_, [this] { OnRetryTimer(); });
  readAgain_.setSingleShot(true);
  readAgain_.setInterval(kReadAgainMs);
  QObject::connect(&readAgain_, &QTimer::timeout, &readAgain_, [this] { ReadAll(); });
  client_.setReadBufferSize(kSocketReadBuffer);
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
  replaceSilentAfter_ =
      std::max(0, store_.ReadInteger(kReceiverSection, "replace_silent_after", kDefaultReplaceSilentAfter));
  allowedHosts_ = TAllowedHosts(store_.ReadString(kReceiverSection, kAllowedHostsKey, ""));
  ShowBadHosts(messages_, allowedHosts_);
  if (store_.ReadBool(kReceiverSection, "socket_active", false)) Open();
}

TSocketReceiverDM::~TSocketReceiverDM() {
  try {
    SaveSettings();
  } catch (const std::exception& error) {
    // A database that is away keeps the settings it had.
    messages_.LiveLog(std::string("Database error with message:\n") + error.what());
  }
  Close();
  client_.disconnect();
  server_.disconnect();
}

void TSocketReceiverDM::SaveSettings() {
  store_.WriteBool(kReceiverSection, "socket_active", SwitchedOn());
  store_.WriteInteger(kReceiverSection, "max_connections", maxConnections_);
  store_.WriteBool(kReceiverSection, "app_is_server", serverMode_.load());
  store_.WriteString(kReceiverSection, "socket_info", host_ + ":" + std::to_string(port_));
  store_.WriteString(kReceiverSection, kAllowedHostsKey, allowedHosts_.Text());
  store_.WriteInteger(kReceiverSection, "replace_silent_after", replaceSilentAfter_);
}

void TSocketReceiverDM::SetReplaceSilentAfter(int seconds) { replaceSilentAfter_ = std::max(0, seconds); }

QHostAddress TSocketReceiverDM::ListeningAddress() const {
  return server_.isListening() ? server_.serverAddress() : QHostAddress();
}

void TSocketReceiverDM::StoreSwitchState() {
  store_.WriteBool(kReceiverSection, "socket_active", SwitchedOn());
  store_.UpdateFile();
}

void TSocketReceiverDM::SetHostAndPort(std::string host, int port) {
  host_ = std::move(host);
  port_ = port;
}

void TSocketReceiverDM::SetAllowedHosts(std::string_view text) {
  allowedHosts_ = TAllowedHosts(text);
  ShowBadHosts(messages_, allowedHosts_);
  refusalShown_.clear();
  // Peers no longer allowed go at once, unread.
  const std::vector<QTcpSocket*> connections = connections_;
  for (QTcpSocket* socket : connections) {
    if (!allowedHosts_.Allows(NetAddressOf(socket->peerAddress()))) DropConnection(socket);
  }
}

void TSocketReceiverDM::SetServerMode(bool server) {
  if (server == serverMode_.load()) return;
  if (open_) {
    Close();
    serverMode_.store(server);
    Open();
  } else {
    serverMode_.store(server);
  }
}

void TSocketReceiverDM::SetMaxConnections(int count) {
  maxConnections_ = std::max(0, count);
  while (connections_.size() > static_cast<size_t>(maxConnections_)) RetireConnection(connections_.front());
}

bool TSocketReceiverDM::IsConnected() const {
  return serverMode_ ? connectionCount_.load() > 0 : clientConnected_.load();
}

void TSocketReceiverDM::Open() {
  if (!role_.IsReceiver()) return;
  open_ = true;
  readPaused_ = false;
  SetActive(true);
  tmrRetry_.stop();
  if (serverMode_) {
    StartListening();
  } else if (client_.state() == QAbstractSocket::UnconnectedState) {
    ConnectClient();
  }
  // Switched on while paused: what the connections hold is read now.
  readAgain_.start(0);
}

void TSocketReceiverDM::Close() {
  tmrRetry_.stop();
  readAgain_.stop();
  SetActive(false);
  open_ = false;
  readPaused_ = false;
  lastError_ = -1;
  StopListening();
  OnRead(client_, true);
  client_.abort();
  clientConnected_.store(false);
}

void TSocketReceiverDM::StopReading() {
  SetActive(false);
  readPaused_ = true;
  readAgain_.stop();
}

void TSocketReceiverDM::ResumeReading() {
  if (!open_) {
    Open();
    return;
  }
  readPaused_ = false;
  SetActive(true);
  // Bytes Qt holds already bring no new read event: read them from the loop.
  readAgain_.start(0);
}

void TSocketReceiverDM::ConnectClient() {
  OnRead(client_, true);  // what the last connection left, before it goes
  client_.abort();
  clientConnected_.store(false);
  client_.connectToHost(QString::fromStdString(host_), static_cast<quint16>(port_));
}

void TSocketReceiverDM::StartListening() {
  if (server_.isListening()) return;
  bool notLocal = false;
  const QHostAddress address = ServerAddressFor(host_, notLocal);
  if (notLocal && listenNoted_ != host_) {
    messages_.LiveLog("TCP/IP receiver listens on every interface: its address is not one of this computer's."
                      "\r\nAddress: " +
                      host_);
    listenNoted_ = host_;
  }
  if (!server_.listen(address, static_cast<quint16>(port_))) {
    // Shown like any socket error; the port is tried again every second.
    const QAbstractSocket::SocketError error = server_.serverError();
    OnError(error == QAbstractSocket::UnknownSocketError ? QAbstractSocket::SocketAddressNotAvailableError : error);
  }
}

void TSocketReceiverDM::StopListening() {
  server_.close();
  while (!connections_.empty()) RetireConnection(connections_.front());
  while (!ended_.empty()) RetireConnection(ended_.front());
}

void TSocketReceiverDM::DropConnection(QTcpSocket* socket) {
  const auto found = std::find(connections_.begin(), connections_.end(), socket);
  if (found != connections_.end()) {
    connections_.erase(found);
    connectionCount_.store(static_cast<int>(connections_.size()));
  }
  std::erase(ended_, socket);
  lastHeard_.erase(socket);
  socket->disconnect();
  socket->abort();
  socket->deleteLater();
}

void TSocketReceiverDM::RetireConnection(QTcpSocket* socket) {
  OnRead(*socket, true);
  DropConnection(socket);
}

void TSocketReceiverDM::OnConnectionEnded(QTcpSocket* socket) {
  // The PBX has gone, but what it sent last may still wait for room in the
  // processor: the socket stays, unlisted, until it has been read empty.
  const auto found = std::find(connections_.begin(), connections_.end(), socket);
  if (found == connections_.end()) return;
  connections_.erase(found);
  connectionCount_.store(static_cast<int>(connections_.size()));
  ended_.push_back(socket);
  OnRead(*socket);
  ForgetIfRead(socket);
}

void TSocketReceiverDM::ForgetIfRead(QTcpSocket* socket) {
  if (socket->bytesAvailable() <= 0 && std::find(ended_.begin(), ended_.end(), socket) != ended_.end()) {
    DropConnection(socket);
  }
}

void TSocketReceiverDM::ShowOncePerMinute(const std::string& key, const std::string& text) {
  const auto now = steadyNow_();
  std::erase_if(refusalShown_, [now](const auto& entry) { return now - entry.second >= kRefusalShownEvery; });
  if (refusalShown_.emplace(key, now).second) messages_.LiveLog(text);
}

bool TSocketReceiverDM::Refuse(QTcpSocket& socket) {
  const QHostAddress peer = socket.peerAddress();
  if (allowedHosts_.Allows(NetAddressOf(peer))) return false;
  const std::string address = PlainAddress(peer).toString().toStdString();
  ShowOncePerMinute("refused " + address, "TCP/IP connection refused: not an allowed host.\r\nFrom: " + address);
  return true;
}

void TSocketReceiverDM::Heard(QTcpSocket* socket) { lastHeard_[socket] = {steadyNow_(), BytesWaiting(*socket)}; }

bool TSocketReceiverDM::FreeSilentSlot(const std::string& newcomer) {
  if (replaceSilentAfter_ <= 0) return false;
  const auto now = steadyNow_();
  QTcpSocket* silent = nullptr;
  auto silentSince = now;
  for (QTcpSocket* socket : connections_) {
    // While a pause holds, bytes that arrived since the last look wait
    // unread: the peer is not silent.
    const auto found = lastHeard_.find(socket);
    if (found == lastHeard_.end() || BytesWaiting(*socket) > found->second.waiting) {
      Heard(socket);
      continue;
    }
    if (found->second.at < silentSince) {
      silent = socket;
      silentSince = found->second.at;
    }
  }
  const auto silence = std::chrono::duration_cast<std::chrono::seconds>(now - silentSince);
  if (silent == nullptr || silence < std::chrono::seconds(replaceSilentAfter_)) return false;
  const std::string old = PlainAddress(silent->peerAddress()).toString().toStdString();
  ShowOncePerMinute("replaced " + newcomer,
                    "TCP/IP connection replaced: it was the one silent longest.\r\nSilent one from: " + old +
                        "\r\nNew one from: " + newcomer);
  RetireConnection(silent);
  return true;
}

void TSocketReceiverDM::OnNewConnection() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    if (Refuse(*socket)) {
      DropConnection(socket);
      continue;
    }
    lastError_ = -1;
    if (connections_.size() >= static_cast<size_t>(maxConnections_)) {
      // A PBX that restarted without closing (power cut, pulled cable) comes
      // back while its dead connection still holds the slot; refusing it
      // until keep-alive ends that one would overflow the PBX's own buffer.
      const std::string address = PlainAddress(socket->peerAddress()).toString().toStdString();
      if (!FreeSilentSlot(address)) {
        ShowOncePerMinute("full " + address, "TCP/IP connection refused: every connection is taken.\r\nFrom: " + address);
        DropConnection(socket);
        continue;
      }
    }
    socket->setReadBufferSize(kSocketReadBuffer);
    SetShortKeepAlive(socket->socketDescriptor());
    connections_.push_back(socket);
    connectionCount_.store(static_cast<int>(connections_.size()));
    Heard(socket);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
      Heard(socket);
      OnRead(*socket);
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] { OnConnectionEnded(socket); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket,
                     [this, socket](QAbstractSocket::SocketError error) { OnConnectionError(socket, error); });
    if (socket->bytesAvailable() > 0) OnRead(*socket);
  }
}

void TSocketReceiverDM::OnClientConnected() {
  lastError_ = -1;
  clientConnected_.store(true);
  SetShortKeepAlive(client_.socketDescriptor());
  if (client_.bytesAvailable() > 0) OnRead(client_);
}

void TSocketReceiverDM::OnClientDisconnected() {
  clientConnected_.store(false);
  // What the PBX sent last stays in the socket until there is room for it;
  // the reconnection a second later takes whatever is still left.
  OnRead(client_);
  if (open_) tmrRetry_.start();
}

void TSocketReceiverDM::OnRead(QTcpSocket& socket, bool everything) {
  if (readPaused_ && !everything) return;
  for (;;) {
    qint64 wanted = socket.bytesAvailable();
    if (wanted <= 0) break;
    if (!everything) {
      const std::size_t room = sink_.Room();
      if (room == 0) {
        readAgain_.start();
        return;
      }
      wanted = std::min<qint64>(wanted, static_cast<qint64>(std::min<std::size_t>(room, kSocketReadBuffer)));
    }
    const QByteArray bytes = socket.read(wanted);
    if (bytes.isEmpty()) return;
    const std::string_view view(bytes.constData(), static_cast<size_t>(bytes.size()));
    if (everything) {
      sink_.PushLast(view);
    } else {
      sink_.Push(view);
    }
  }
  if (!everything) return;
  // The connection is about to go: what the system still holds for it is
  // read past Qt, which would only read it on a later event.
  const qintptr fd = socket.socketDescriptor();
  if (fd < 0) return;
  std::vector<char> chunk(static_cast<std::size_t>(kSocketReadBuffer));
  for (int reads = 0; reads < kFinalReads; ++reads) {
    const ssize_t got = ::recv(static_cast<int>(fd), chunk.data(), chunk.size(), MSG_DONTWAIT);
    if (got <= 0) return;
    sink_.PushLast(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
  }
}

void TSocketReceiverDM::ReadAll() {
  if (readPaused_) return;
  const std::vector<QTcpSocket*> ended = ended_;
  for (QTcpSocket* socket : ended) {
    OnRead(*socket);
    ForgetIfRead(socket);
  }
  const std::vector<QTcpSocket*> connections = connections_;
  for (QTcpSocket* socket : connections) OnRead(*socket);
  if (client_.bytesAvailable() > 0) OnRead(client_);
}

void TSocketReceiverDM::ReportError(QAbstractSocket::SocketError error) {
  const int code = SocketErrorCode(error);
  if (code != lastError_) {
    messages_.LiveLog(SocketErrorText(code));
    lastError_ = code;
  }
}

// The listening socket or the client socket.
void TSocketReceiverDM::OnError(QAbstractSocket::SocketError error) {
  // Qt reports a PBX hanging up as an error before the disconnect; the
  // disconnect handles it.
  if (error == QAbstractSocket::RemoteHostClosedError) return;
  if (!open_) return;
  ReportError(error);
  if (serverMode_) {
    // The PBXs already connected keep their connections.
    server_.close();
    bool notLocal = false;
    if (!server_.listen(ServerAddressFor(host_, notLocal), static_cast<quint16>(port_))) tmrRetry_.start();
  } else {
    if (client_.state() == QAbstractSocket::ConnectedState) {
      OnRead(client_, true);
      client_.abort();
    }
    clientConnected_.store(false);
    tmrRetry_.start();
  }
}

// One accepted connection failed: it alone goes, after what it still holds
// has been read.
void TSocketReceiverDM::OnConnectionError(QTcpSocket* socket, QAbstractSocket::SocketError error) {
  if (error == QAbstractSocket::RemoteHostClosedError) return;
  if (std::find(connections_.begin(), connections_.end(), socket) == connections_.end()) return;  // ended
  ReportError(error);
  RetireConnection(socket);
}

void TSocketReceiverDM::OnRetryTimer() {
  tmrRetry_.stop();
  if (!open_) return;
  if (serverMode_) {
    StartListening();
  } else {
    ConnectClient();
  }
}

}  // namespace calls
