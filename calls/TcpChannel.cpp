/*
 * Parses "host:port" settings, maps Qt socket errors to the numbers the operator's messages name,
 * and runs a TCP channel whose Open blocks in a local event loop until the socket connects, fails
 * or times out. errorCode_ carries the outcome: the constructor's handlers set it on connect and
 * on error, and the error texts read it.
 */
#include "calls/TcpChannel.h"

#include <QEventLoop>
#include <QTimer>

#include <charconv>

#include "runtime/IniFile.h"

namespace calls {

THostAndPort ParseHostAndPort(const std::string& text, const std::string& fallbackHost, int fallbackPort) {
  const size_t colon = text.find(':');
  // Without a colon both fallbacks apply, as for an empty stored text.
  if (colon == std::string::npos) return {fallbackHost, fallbackPort};
  THostAndPort result{text.substr(0, colon), fallbackPort};
  const char* first = text.data() + colon + 1;
  const char* last = text.data() + text.size();
  int port = 0;
  const auto [end, ec] = std::from_chars(first, last, port);
  // All of the rest must be digits giving 0 to 65535. "pbx:8080" gives port 8080, while "pbx:",
  // "pbx:80x" and "pbx:-1" keep the host and take fallbackPort.
  if (ec == std::errc() && end == last && first != last && port >= 0 && port <= 65535) result.Port = port;
  return result;
}

int SocketErrorCode(QAbstractSocket::SocketError error) {
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return 10061;
    case QAbstractSocket::RemoteHostClosedError: return 10054;
    case QAbstractSocket::HostNotFoundError: return 11001;
    case QAbstractSocket::SocketAccessError: return 10013;
    case QAbstractSocket::SocketResourceError: return 10055;
    case QAbstractSocket::SocketTimeoutError: return 10060;
    case QAbstractSocket::DatagramTooLargeError: return 10040;
    case QAbstractSocket::NetworkError: return 10050;
    case QAbstractSocket::AddressInUseError: return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError: return 10049;
    case QAbstractSocket::UnsupportedSocketOperationError: return 10045;
    // UnknownSocketError is -1 in Qt, so the default's sum would give 19999; it is pinned to
    // 20000.
    case QAbstractSocket::UnknownSocketError: return 20000;
    default: return 20000 + static_cast<int>(error);
  }
}

std::string SocketErrorText(int code) { return "Asynchronous socket error " + std::to_string(code) + "."; }

TTcpChannel::TTcpChannel(runtime::TDBIniFile& store, TReceiveCallback onReceive, std::string section,
                         std::string key)
    : TCustomChannel(store, std::move(onReceive), std::move(section), std::move(key)) {
  QObject::connect(&socket_, &QTcpSocket::connected, [this] { errorCode_ = 0; });
  QObject::connect(&socket_, &QTcpSocket::readyRead, [this] {
    const QByteArray bytes = socket_.readAll();
    if (!bytes.isEmpty()) Deliver(bytes.toStdString());
  });
  QObject::connect(&socket_, &QTcpSocket::errorOccurred,
                   [this](QAbstractSocket::SocketError error) { errorCode_ = SocketErrorCode(error); });
}

bool TTcpChannel::Open() {
  // Drops any earlier connection. The value -1 marks the attempt as pending until a handler
  // records 0 or an error code.
  socket_.abort();
  errorCode_ = -1;
  QEventLoop wait;
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, &wait, &QEventLoop::quit);
  QObject::connect(&socket_, &QTcpSocket::connected, &wait, &QEventLoop::quit);
  QObject::connect(&socket_, &QTcpSocket::errorOccurred, &wait, &QEventLoop::quit);
  socket_.connectToHost(QString::fromStdString(address_), static_cast<quint16>(port_));
  // The connection or the error may already be known (a bad address).
  if (errorCode_ == -1 && socket_.state() != QAbstractSocket::ConnectedState) {
    limit.start(connectWaitMs_);
    wait.exec();
  }
  // When neither signal came within connectWaitMs_, the attempt is cancelled and counted as a
  // time-out (10060). As a result, errorCode_ is never -1 after Open.
  if (errorCode_ == -1) {
    socket_.abort();
    errorCode_ = SocketErrorCode(QAbstractSocket::SocketTimeoutError);
  }
  return socket_.state() == QAbstractSocket::ConnectedState;
}

void TTcpChannel::Close() { socket_.abort(); }

bool TTcpChannel::Send(const std::string& text) {
  // Cleared so that SendErrorText names only an error raised during this write.
  errorCode_ = 0;
  const qint64 sent = socket_.write(text.data(), static_cast<qint64>(text.size()));
  socket_.flush();
  // A full count means every byte was queued; flush then pushes out what it can without waiting.
  return sent == static_cast<qint64>(text.size());
}

void TTcpChannel::LoadSettings() {
  const THostAndPort where = ParseHostAndPort(store_.ReadString(section_, key_, ""), "192.168.0.1", 23);
  address_ = where.Host;
  port_ = where.Port;
}

// Writes the same "host:port" form that LoadSettings parses.
void TTcpChannel::SaveSettings() { store_.WriteString(section_, key_, address_ + ":" + std::to_string(port_)); }

std::string TTcpChannel::ConnectErrorText() const {
  std::string text = "Could not open TCP connection.";
  // After a successful Open errorCode_ is 0, so only a failure adds the code line.
  if (errorCode_ != 0) text += "\r\n" + SocketErrorText(errorCode_);
  return text;
}

std::string TTcpChannel::SendErrorText() const {
  std::string text = "Cannot send TCP data on active connection.";
  if (errorCode_ != 0) text += "\r\n" + SocketErrorText(errorCode_);
  return text;
}

}  // namespace calls
