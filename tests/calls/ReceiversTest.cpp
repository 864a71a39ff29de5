/*
 * Tests the serial receiver TRDM, the TCP receiver TSocketReceiverDM and their TReceivers pair,
 * with a pseudo-terminal and loopback sockets playing the PBX. Each receiver reads its settings
 * from the store when built and writes them back when destroyed. It pushes what it reads into a
 * collecting sink and reports trouble in the operator's live log, which a recorder captures. The
 * TCP tests cover server and client modes, connection limits, replacing a silent connection,
 * allowed hosts, keep-alive and reconnecting; a fixture clock moved by Advance decides silence
 * without real waiting. The last test pauses both receivers for two requesters and switches
 * between them.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "runtime/OperatorMessages.h"
#include "calls/RDM.h"
#include "calls/Receivers.h"
#include "calls/SocketReceiverDM.h"
#include "runtime/IniFile.h"
#include "tests/calls/PseudoTerminal.h"
#include "tests/calls/ReceiverTestSupport.h"
#include "tests/calls/SettingsStore.h"

namespace calls {
namespace {

using testing::TestApp;

// A role the test can turn off, to see that nothing opens outside the receiver role.
class TTestRole final : public IProgramRole {
 public:
  bool IsReceiver() const override { return receiver; }
  bool receiver = true;
};

// The exact live-log text expected while nobody listens at the client's port.
const std::string kSocketError10061 = "Asynchronous socket error 10061.";

// Listens on a port the system picks and returns its number; the probe closes on return, leaving
// the port for the receiver.
quint16 FreeLoopbackPort() {
  QTcpServer probe;
  EXPECT_TRUE(probe.listen(QHostAddress::LocalHost));
  return probe.serverPort();
}

bool WaitFor(const std::function<bool()>& condition, int ms = 5000) { return QTest::qWaitFor(condition, ms); }

// A plain socket connected from the loopback address source to the one at
// target; -1 when the connection is refused.
int ConnectFrom(const char* source, quint16 port, const char* target = "127.0.0.1") {
  // Binding the source address first makes the receiver see that peer address. Any 127.x.x.x
  // address reaches this host over loopback, and the zero port in local lets the system pick the
  // source port.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, source, &local.sin_addr);
  ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(port);
  ::inet_pton(AF_INET, target, &remote.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True when the receiver closed the connection (a read sees its end).
bool ClosedByReceiver(int fd) {
  // A read of 0 is the receiver's orderly close, and any error but EAGAIN, such as a reset, also
  // counts. A connection that is still open with nothing to read keeps the wait going, up to 5 s,
  // and then yields false.
  return WaitFor([fd] {
    char byte;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  });
}

// Fails the test unless a single send takes the whole text.
void Send(int fd, std::string_view text) { ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size())); }

class ReceiversTest : public ::testing::Test {
 protected:
  void SetUp() override { TestApp(); }

  runtime::TDBIniFile& Store() { return settings_.Store(); }
  // What another connection reads: stored and committed.
  std::string Stored(const char* key) { return settings_.Committed(kReceiverSection, key); }

  std::unique_ptr<TRDM> MakeSerial() { return std::make_unique<TRDM>(Store(), messages_, sink_, role_); }
  std::unique_ptr<TSocketReceiverDM> MakeSocket() {
    return std::make_unique<TSocketReceiverDM>(Store(), messages_, sink_, role_);
  }
  // A receiver whose sense of silence follows the test's clock.
  std::unique_ptr<TSocketReceiverDM> MakeClockedSocket() {
    // The receiver asks this lambda for the time, so Advance ages connections without real
    // waiting.
    return std::make_unique<TSocketReceiverDM>(Store(), messages_, sink_, role_, [this] { return now_; });
  }
  void Advance(std::chrono::seconds seconds) { now_ += seconds; }
  // A receiver of the given mode for the PBX at 127.0.0.1:port.
  void StoreSocketSettings(quint16 port, bool server, int maxConnections, bool active) {
    Store().WriteString(kReceiverSection, "socket_info", "127.0.0.1:" + std::to_string(port));
    Store().WriteBool(kReceiverSection, "app_is_server", server);
    Store().WriteInteger(kReceiverSection, "max_connections", maxConnections);
    Store().WriteBool(kReceiverSection, "socket_active", active);
  }

  // Connects a PBX to the receiver's server and waits until it is accepted.
  std::unique_ptr<QTcpSocket> ConnectPbx(quint16 port) {
    auto pbx = std::make_unique<QTcpSocket>();
    pbx->connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(pbx->waitForConnected(5000));
    return pbx;
  }

  testing::TSettingsStore settings_;
  runtime::TOperatorMessages messages_;
  testing::TLiveLogRecorder liveLog_{messages_};
  testing::TCollectingSink sink_;
  TTestRole role_;
  std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::now();
};

TEST_F(ReceiversTest, SerialReceiverOpensAtStartAndPushesThePbxBytesInOrder) {
  testing::TPseudoTerminal pty;
  // The second field, 9600, is the baud rate.
  Store().WriteString(kReceiverSection, "com_port_info", pty.SlavePath() + ",9600,3,0,0,1,0,0,-1");
  Store().WriteBool(kReceiverSection, "com_port_active", true);
  auto serial = MakeSerial();
  ASSERT_TRUE(serial->Active());
  EXPECT_EQ(serial->ComPort().PortName(), pty.SlavePath());
  EXPECT_FALSE(serial->IsConnected());  // a pseudo-terminal has no status lines

  std::string stream;
  // 100 lines whose minutes cycle from 12:00 to 12:09, enough bytes to show that nothing is lost
  // or reordered.
  for (int i = 0; i < 100; ++i) stream += "2024-05-07 12:0" + std::to_string(i % 10) + " 201 0888123456\r\n";
  pty.Send(stream);
  EXPECT_TRUE(WaitFor([&] { return sink_.received.size() >= stream.size(); }));
  EXPECT_EQ(sink_.received, stream);

  // Changed after opening and stored by the destructor: the stored info shows 4800 in the second
  // field.
  serial->ComPort().SetBaudRateValue(4800);
  serial.reset();
  EXPECT_EQ(Stored("com_port_active"), "1");
  EXPECT_EQ(Stored("com_port_info"), pty.SlavePath() + ",4800,3,0,0,1,0,0,-1");
  EXPECT_TRUE(liveLog_.Messages().empty());
}

TEST_F(ReceiversTest, SerialReceiverThatCannotOpenSaysSoAndStaysOff) {
  // Only the port info is stored, with no "com_port_active", so the receiver starts off; the
  // failed Switch(true) stores it as 0 and logs one message.
  Store().WriteString(kReceiverSection, "com_port_info", "/dev/dialtrove-no-such-port,9600,3,0,0,0,0,-1,0");
  auto serial = MakeSerial();
  EXPECT_FALSE(serial->Active());
  serial->Switch(true);
  EXPECT_FALSE(serial->Active());
  EXPECT_EQ(Stored("com_port_active"), "0");
  EXPECT_EQ(liveLog_.Messages(),
            std::vector<std::string>{"Could not connect to serial port.\r\nPlease, check port settings and try "
                                     "again.\r\nSerial port receiver is NOT on!"});
}

TEST_F(ReceiversTest, NothingOpensOutsideTheReceiverRole) {
  testing::TPseudoTerminal pty;
  Store().WriteString(kReceiverSection, "com_port_info", pty.SlavePath() + ",9600,3,0,0,0,0,-1,0");
  Store().WriteBool(kReceiverSection, "com_port_active", true);
  const quint16 port = FreeLoopbackPort();
  StoreSocketSettings(port, true, 1, true);
  // Outside the receiver role neither receiver opens, Switch(true) is ignored, and no message is
  // logged.
  role_.receiver = false;
  auto serial = MakeSerial();
  auto socket = MakeSocket();
  EXPECT_FALSE(serial->Active());
  EXPECT_FALSE(socket->Active());
  socket->Switch(true);
  EXPECT_FALSE(socket->Active());
  QTcpSocket pbx;
  pbx.connectToHost(QHostAddress::LocalHost, port);
  // No server listens, so the PBX cannot connect within 2 s.
  EXPECT_FALSE(pbx.waitForConnected(2000));
  EXPECT_TRUE(liveLog_.Messages().empty());
}

TEST_F(ReceiversTest, ServerWithOneConnectionRefusesASecondPbxWhileTheFirstKeepsDelivering) {
  const quint16 port = FreeLoopbackPort();
  StoreSocketSettings(port, true, 1, true);
  auto socket = MakeSocket();
  ASSERT_TRUE(socket->Active());
  auto first = ConnectPbx(port);
  ASSERT_TRUE(WaitFor([&] { return socket->ConnectionCount() == 1; }));
  EXPECT_TRUE(socket->IsConnected());
  first->write("call one\r\n");
  ASSERT_TRUE(WaitFor([&] { return sink_.received == "call one\r\n"; }));

  // TCP accepts the second connection, then the receiver closes it, drops its bytes and logs the
  // refusal once.
  auto second = ConnectPbx(port);
  second->write("intruder\r\n");
  EXPECT_TRUE(WaitFor([&] { return second->state() == QAbstractSocket::UnconnectedState; }));
  first->write("call two\r\n");
  // 20 bytes: "call one\r\n" and "call two\r\n", 10 each, with no intruder line.
  EXPECT_TRUE(WaitFor([&] { return sink_.received.size() >= 20; }));
  EXPECT_EQ(sink_.received, "call one\r\ncall two\r\n");
  EXPECT_EQ(socket->ConnectionCount(), 1);

  // Lowering the limit drops the oldest connections first.
  socket->SetMaxConnections(2);
  auto third = ConnectPbx(port);
  ASSERT_TRUE(WaitFor([&] { return socket->ConnectionCount() == 2; }));
  socket->SetMaxConnections(1);
  EXPECT_TRUE(WaitFor([&] { return first->state() == QAbstractSocket::UnconnectedState; }));
  third->write("call three\r\n");
  // 32 bytes: the two 10-byte calls and the 12-byte "call three\r\n".
  EXPECT_TRUE(WaitFor([&] { return sink_.received.size() >= 32; }));
  EXPECT_EQ(sink_.received, "call one\r\ncall two\r\ncall three\r\n");

  first->close();
  third->disconnectFromHost();
  EXPECT_TRUE(WaitFor([&] { return socket->ConnectionCount() == 0; }));
  EXPECT_FALSE(socket->IsConnected());
  // The third connection came within the limit of 2, so only the second was refused.
  EXPECT_EQ(liveLog_.Messages(),
            std::vector<std::string>{"TCP/IP connection refused: every connection is taken.\r\nFrom: 127.0.0.1"});
}

// A host that opens a connection and sends nothing holds the only slot: the
// PBX is refused until that connection has been silent a minute, then takes
// its place. Refusals are shown once a minute, not once per attempt.
TEST_F(ReceiversTest, AConnectionThatSendsNothingGivesUpTheSlotAfterAMinute) {
  const quint16 port = FreeLoopbackPort();
  StoreSocketSettings(port, true, 1, true);
  auto socket = MakeClockedSocket();
  // Replacing is on by default, after 60 s of silence.
  EXPECT_EQ(socket->ReplaceSilentAfter(), 60);
  const int squatter = ConnectFrom("127.0.0.3", port);
  ASSERT_GE(squatter, 0);
  ASSERT_TRUE(WaitFor([&] { return socket->ConnectionCount() == 1; }));

  // At 59 s the squatter is still within its minute: all three attempts are closed, and the
  // refusal is logged once.
  Advance(std::chrono::seconds(59));
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int early = ConnectFrom("127.0.0.2", port);
    ASSERT_GE(early, 0);
    EXPECT_TRUE(ClosedByReceiver(early));
    ::close(early);
  }
  EXPECT_EQ(liveLog_.Messages(),
            std::vector<std::string>{"TCP/IP connection refused: every connection is taken.\r\nFrom: 127.0.0.2"});

  // One more second makes 60 s of silence, enough for the new connection to replace the squatter.
  Advance(std::chrono::seconds(1));
  const int pbx = ConnectFrom("127.0.0.2", port);
  ASSERT_GE(pbx, 0);
  EXPECT_TRUE(ClosedByReceiver(squatter));
  Send(pbx, "call one\r\n");
  EXPECT_TRUE(WaitFor([&] { return sink_.received == "call one\r\n"; })) << sink_.received;
  EXPECT_EQ(socket->ConnectionCount(), 1);
  EXPECT_EQ(liveLog_.Messages().back(),
            "TCP/IP connection replaced: it was the one silent longest.\r\nSilent one from: 127.0.0.3\r\n"
            "New one from: 127.0.0.2");

  // With replacing switched off the slot stays taken.
  socket->SetReplaceSilentAfter(0);
  // An hour of silence from pbx still does not free its slot.
  Advance(std::chrono::hours(1));
  const int late = ConnectFrom("127.0.0.3", port);
  EXPECT_TRUE(ClosedByReceiver(late));
  Send(pbx, "call two\r\n");
  EXPECT_TRUE(WaitFor([&] { return sink_.received == "call one\r\ncall two\r\n"; })) << sink_.received;
  ::close(late);
  ::close(squatter);
  ::close(pbx);
}

// A PBX that loses power leaves its connection open and dead; restarted, it
// comes back while that one holds the slot. It gets in, and what the dead
// connection had delivered (unread while the receiver was paused) still
// reaches the processor first.
TEST_F(ReceiversTest, APbxBackFromAPowerCutReplacesItsDeadConnectionAndNothingItSentIsLost) {
  const quint16 port = FreeLoopbackPort();
  StoreSocketSettings(port, true, 1, true);
  auto socket = MakeClockedSocket();
  const int dead = ConnectFrom("127.0.0.2", port);
  ASSERT_GE(dead, 0);
  ASSERT_TRUE(WaitFor([&] { return socket->ConnectionCount() == 1; }));
  Send(dead, "call one\r\n");
  ASSERT_TRUE(WaitFor([&] { return sink_.received == "call one\r\n"; }));
  const int holdBack = 0;
  // While paused the receiver leaves these bytes in the socket, and the connection stays open.
  socket->PauseFor(true, &holdBack);
  Send(dead, "call two\r\ncall th");
  QTest::qWait(50);
  EXPECT_EQ(sink_.received, "call one\r\n");

  // Bytes that keep arriving, even unread, are no silence.
  Advance(std::chrono::minutes(2));
  // These bytes arrive after the 2-minute jump, so the connection's silence starts again from now
  // even though they are not read.
  Send(dead, "ree\r\n");
  QTest::qWait(50);
  const int tooEarly = ConnectFrom("127.0.0.2", port);
  EXPECT_TRUE(ClosedByReceiver(tooEarly));
  ::close(tooEarly);

  // The power cut: nothing more, and no end of the connection.
  Advance(std::chrono::minutes(10));
  // Ten minutes of silence let the restarted PBX in. The dead connection's unread bytes, including
  // the call split across two sends, reach the sink before it is closed, even with the receiver
  // still paused.
  const int restarted = ConnectFrom("127.0.0.2", port);
  ASSERT_GE(restarted, 0);
  EXPECT_TRUE(ClosedByReceiver(dead));
  EXPECT_EQ(sink_.received, "call one\r\ncall two\r\ncall three\r\n");
  Send(restarted, "call four\r\n");
  // Resuming lets the new connection's call follow the three.
  socket->PauseFor(false, &holdBack);
  EXPECT_TRUE(WaitFor([&] { return sink_.received == "call one\r\ncall two\r\ncall three\r\ncall four\r\n"; }))
      << sink_.received;
  ::close(dead);
  ::close(restarted);
}

// The server listens at the address of "socket_info" when this computer has
// it, and on every interface when it is empty or not one of this computer's
// (kept from client mode).
TEST_F(ReceiversTest, TheServerListensAtItsAddress) {
  const quint16 port = FreeLoopbackPort();
  StoreSocketSettings(port, true, 1, true);
  auto socket = MakeSocket();
  EXPECT_EQ(socket->ListeningAddress(), QHostAddress(QHostAddress::LocalHost));
  // Connecting to another loopback address is refused, since nothing listens there.
  const int other = ConnectFrom("127.0.0.1", port, "127.0.0.2");
  EXPECT_EQ(other, -1);
  if (other >= 0) ::close(other);
  const int pbx = ConnectFrom("127.0.0.2", port, "127.0.0.1");
  ASSERT_GE(pbx, 0);
  Send(pbx, "call\r\n");
  EXPECT_TRUE(WaitFor([&] { return sink_.received == "call\r\n"; }));
  ::close(pbx);

  struct TCase {
    const char* host;
    QHostAddress listen;
    bool notLocal;
  };
  // An empty or blank host means every interface, and a local address is used as given. An address
  // or name not of this computer also means every interface and sets notLocal.
  const TCase cases[] = {
      {"", QHostAddress(QHostAddress::Any), false},
      {" ", QHostAddress(QHostAddress::Any), false},
      {"127.0.0.1", QHostAddress(QHostAddress::LocalHost), false},
      {"127.0.0.5", QHostAddress("127.0.0.5"), false},
      {"::1", QHostAddress(QHostAddress::LocalHostIPv6), false},
      {"0.0.0.0", QHostAddress(QHostAddress::AnyIPv4), false},
      {"192.0.2.1", QHostAddress(QHostAddress::Any), true},
      {"pbx.example", QHostAddress(QHostAddress::Any), true},
  };
  for (const TCase& c : cases) {
    bool notLocal = false;
    EXPECT_EQ(ServerAddressFor(c.host, notLocal), c.listen) << c.host;
    EXPECT_EQ(notLocal, c.notLocal) << c.host;
  }
}

// The keep-alive timer of an accepted connection, in seconds, as the system
// shows it (/proc/net/tcp: timer 2 is keep-alive); -1 when it is not running.
int KeepAliveSeconds(quint16 localPort, const std::string& remoteHex) {
  // Finds the established row (state 01) whose local address ends in the port in upper-case hex,
  // for example 6000 as ":1770", and whose remote address starts with remoteHex. A timer field
  // such as "02:00000BB8" is keep-alive with 0xBB8 = 3000 ticks, read as 30 s; any other timer
  // kind gives -1.
  std::ifstream table("/proc/net/tcp");
  char port[8];
  std::snprintf(port, sizeof port, ":%04X", localPort);
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, localAddress, remoteAddress, state, queues, timer;
    fields >> slot >> localAddress >> remoteAddress >> state >> queues >> timer;
    if (!localAddress.ends_with(port) || !remoteAddress.starts_with(remoteHex + ":") || state != "01") continue;
    const std::size_t colon = timer.find(':');
    if (colon == std::string::npos || timer.substr(0, colon) != "02") return -1;
    return static_cast<int>(std::stoul(timer.substr(colon + 1), nullptr, 16) / 100);  // clock ticks
  }
  return -1;
}

// Keep-alive notices a PBX that vanished without closing within a minute or
// so, not after the system's two hours.
TEST_F(ReceiversTest, AcceptedConnectionsProbeAQuietPeerSoon) {
  const quint16 port = FreeLoopbackPort();
  StoreSocketSettings(port, true, 1, true);
  auto socket = MakeSocket();
  const int pbx = ConnectFrom("127.0.0.2", port);
  ASSERT_GE(pbx, 0);
  ASSERT_TRUE(WaitFor([&] { return socket->ConnectionCount() == 1; }));
  // The first probe of the accepted connection must be due within 30 s.
  const int seconds = KeepAliveSeconds(port, "0200007F");
  EXPECT_GE(seconds, 0);
  EXPECT_LE(seconds, 30);
  ::close(pbx);
}

// Who may send calls to the listening receiver ("allowed_hosts").
TEST(ReceiverAllowedHostsTest, RefusedPeersAreClosedAtOnceAndShownOncePerAddress) {
  testing::TestApp();
  testing::TSettingsStore settings;
  runtime::TOperatorMessages messages;
  testing::TLiveLogRecorder liveLog(messages);
  testing::TCollectingSink sink;
  TTestRole role;
  // Probes a free port and closes it again for the receiver to bind.
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
  const quint16 port = probe.serverPort();
  probe.close();
  runtime::TDBIniFile& store = settings.Store();
  store.WriteString(kReceiverSection, "socket_info", "127.0.0.1:" + std::to_string(port));
  store.WriteBool(kReceiverSection, "app_is_server", true);
  store.WriteInteger(kReceiverSection, "max_connections", 1);
  store.WriteBool(kReceiverSection, "socket_active", true);
  store.WriteString(kReceiverSection, kAllowedHostsKey, "127.0.0.2, 10.0.0.0/8");
  TSocketReceiverDM receiver(store, messages, sink, role);

  // A stranger's calls never arrive, however often it tries; it is shown once.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int stranger = ConnectFrom("127.0.0.1", port);
    ASSERT_GE(stranger, 0);
    ::send(stranger, "injected\r\n", 10, MSG_NOSIGNAL);
    EXPECT_TRUE(ClosedByReceiver(stranger));
    ::close(stranger);
  }
  // Three tries from one address give one message.
  EXPECT_EQ(liveLog.Messages(),
            (std::vector<std::string>{"TCP/IP connection refused: not an allowed host.\r\nFrom: 127.0.0.1"}));
  EXPECT_FALSE(receiver.IsConnected());

  // The PBX's address gets in, and a refusal does not take its place.
  const int pbx = ConnectFrom("127.0.0.2", port);
  ASSERT_GE(pbx, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return receiver.IsConnected(); }, 5000));
  const int other = ConnectFrom("127.0.0.3", port);
  EXPECT_TRUE(ClosedByReceiver(other));
  ::close(other);
  ::send(pbx, "call\r\n", 6, MSG_NOSIGNAL);
  EXPECT_TRUE(QTest::qWaitFor([&] { return sink.received == "call\r\n"; }, 5000));
  EXPECT_EQ(liveLog.Messages().size(), 2u);

  // Taken off the list, the PBX goes at once; the setting is stored on.
  receiver.SetAllowedHosts("10.0.0.0/8");
  EXPECT_TRUE(ClosedByReceiver(pbx));
  ::close(pbx);
  receiver.SaveSettings();
  EXPECT_EQ(store.ReadString(kReceiverSection, kAllowedHostsKey, ""), "10.0.0.0/8");
  // The stranger's "injected\r\n" never reached the sink.
  EXPECT_EQ(sink.received, "call\r\n");
}

TEST_F(ReceiversTest, ClientReconnectsAboutASecondAfterThePbxDrops) {
  QTcpServer pbx;
  ASSERT_TRUE(pbx.listen(QHostAddress::LocalHost));
  StoreSocketSettings(pbx.serverPort(), false, 1, false);
  auto socket = MakeSocket();
  // Stored inactive, the client starts connecting only on Switch(true).
  socket->Switch(true);
  ASSERT_TRUE(pbx.waitForNewConnection(5000));
  QTcpSocket* line = pbx.nextPendingConnection();
  ASSERT_TRUE(WaitFor([&] { return socket->IsConnected(); }));
  line->write("before\r\n");
  ASSERT_TRUE(WaitFor([&] { return sink_.received == "before\r\n"; }));

  QElapsedTimer sinceDrop;
  sinceDrop.start();
  line->disconnectFromHost();
  // The receiver dials again only when its retry timer fires, at least 800 ms after the drop.
  ASSERT_TRUE(WaitFor([&] { return pbx.hasPendingConnections(); }, 5000));
  EXPECT_GE(sinceDrop.elapsed(), 800);  // the retry timer, not an instant reconnect
  line = pbx.nextPendingConnection();
  line->write("after\r\n");
  EXPECT_TRUE(WaitFor([&] { return sink_.received == "before\r\nafter\r\n"; }));
  EXPECT_TRUE(socket->Active());
  EXPECT_TRUE(liveLog_.Messages().empty());
}

TEST_F(ReceiversTest, ARepeatedClientErrorIsShownOnceUntilTheNextConnection) {
  const quint16 port = FreeLoopbackPort();
  StoreSocketSettings(port, false, 1, false);
  auto socket = MakeSocket();
  socket->Switch(true);
  ASSERT_TRUE(WaitFor([&] { return !liveLog_.Messages().empty(); }));
  QTest::qWait(2500);  // two more refused attempts
  EXPECT_EQ(liveLog_.Messages(), std::vector<std::string>{kSocketError10061});

  auto pbx = std::make_unique<QTcpServer>();
  ASSERT_TRUE(pbx->listen(QHostAddress::LocalHost, port));
  ASSERT_TRUE(WaitFor([&] { return socket->IsConnected(); }));
  pbx.reset();  // the PBX goes away with its connection
  // After a successful connection the same error is shown again, so the next refused attempt adds
  // a second message.
  EXPECT_TRUE(WaitFor([&] { return liveLog_.Messages().size() == 2; }));
  EXPECT_EQ(liveLog_.Messages(), (std::vector<std::string>{kSocketError10061, kSocketError10061}));
  EXPECT_TRUE(socket->Active());
}

TEST_F(ReceiversTest, AServerWhosePortIsTakenSaysSoOnceAndListensWhenItFrees) {
  // Holds the port so the receiver's listen fails.
  auto blocker = std::make_unique<QTcpServer>();
  ASSERT_TRUE(blocker->listen(QHostAddress::LocalHost));
  const quint16 port = blocker->serverPort();
  StoreSocketSettings(port, true, 1, false);
  auto socket = MakeSocket();
  socket->Switch(true);
  ASSERT_TRUE(WaitFor([&] { return !liveLog_.Messages().empty(); }));
  QTest::qWait(2500);
  // Retried for 2.5 s, the failure still gives one message.
  EXPECT_EQ(liveLog_.Messages(), std::vector<std::string>{"Asynchronous socket error 10048."});
  blocker.reset();
  // Time for the receiver to retry and listen on the freed port.
  QTest::qWait(1500);
  auto pbx = ConnectPbx(port);
  pbx->write("listening again\r\n");
  EXPECT_TRUE(WaitFor([&] { return sink_.received == "listening again\r\n"; }));
}

TEST_F(ReceiversTest, ChangingTheModeOfAnActiveReceiverReopensItInTheNewMode) {
  const quint16 port = FreeLoopbackPort();
  StoreSocketSettings(port, true, 1, true);
  auto socket = MakeSocket();
  auto pbx = ConnectPbx(port);
  ASSERT_TRUE(WaitFor([&] { return socket->ConnectionCount() == 1; }));

  // Switching to client mode while active closes the accepted connection and starts dialling the
  // same port.
  socket->SetServerMode(false);
  EXPECT_TRUE(socket->Active());
  EXPECT_TRUE(WaitFor([&] { return pbx->state() == QAbstractSocket::UnconnectedState; }));
  // Now it is the receiver that calls; nobody answers until the PBX listens.
  ASSERT_TRUE(WaitFor([&] { return liveLog_.Messages() == std::vector<std::string>{kSocketError10061}; }));
  QTcpServer listeningPbx;
  ASSERT_TRUE(listeningPbx.listen(QHostAddress::LocalHost, port));
  EXPECT_TRUE(WaitFor([&] { return socket->IsConnected(); }));
  EXPECT_TRUE(listeningPbx.hasPendingConnections());
  // In client mode ConnectionCount stays 0 even while connected.
  EXPECT_EQ(socket->ConnectionCount(), 0);
}

TEST_F(ReceiversTest, SocketSettingsLoadWithDefaultsAndAreStoredOnDestruction) {
  struct {
    const char* info;
    const char* host;
    int port;
  } const cases[] = {
      {nullptr, "192.168.1.1", 6000},
      {"pbx.local", "192.168.1.1", 6000},
      {"pbx.local:abc", "pbx.local", 6000},
      {"10.1.2.3:9100", "10.1.2.3", 9100},
  };
  for (const auto& c : cases) {
    testing::TSettingsStore fresh;
    if (c.info) fresh.Store().WriteString(kReceiverSection, "socket_info", c.info);
    TSocketReceiverDM socket(fresh.Store(), messages_, sink_, role_);
    EXPECT_EQ(socket.Host(), c.host) << (c.info ? c.info : "none");
    EXPECT_EQ(socket.Port(), c.port) << (c.info ? c.info : "none");
    EXPECT_TRUE(socket.ServerMode());
    EXPECT_EQ(socket.MaxConnections(), 1);
  }

  const quint16 port = FreeLoopbackPort();
  StoreSocketSettings(port, true, 3, true);
  auto socket = MakeSocket();
  ASSERT_TRUE(socket->Active());
  const int requester = 0;
  socket->PauseFor(true, &requester);
  // Changes made while paused are still stored by the destructor.
  socket->SetMaxConnections(2);
  socket->SetServerMode(false);
  socket->SetHostAndPort("pbx.local", 2300);
  socket.reset();
  EXPECT_EQ(Stored("socket_active"), "1");  // paused counts as on
  EXPECT_EQ(Stored("max_connections"), "2");
  EXPECT_EQ(Stored("app_is_server"), "0");
  EXPECT_EQ(Stored("socket_info"), "pbx.local:2300");
}

TEST_F(ReceiversTest, PausingAllReceiversStopsReadingUntilTheLastRequesterResumes) {
  testing::TPseudoTerminal pty;
  Store().WriteString(kReceiverSection, "com_port_info", pty.SlavePath() + ",9600,3,0,0,0,0,-1,-1");
  Store().WriteBool(kReceiverSection, "com_port_active", true);
  const quint16 port = FreeLoopbackPort();
  StoreSocketSettings(port, true, 1, true);
  auto serial = MakeSerial();
  auto socket = MakeSocket();
  TReceivers receivers;
  receivers.SetSerial(serial.get());
  receivers.SetSocket(socket.get());
  auto pbx = ConnectPbx(port);
  ASSERT_TRUE(WaitFor([&] { return receivers.IsConnected(); }));

  // Paused, both keep their line: the port stays open, the PBX connected,
  // and what it sends meanwhile waits unread.
  const int monitor = 0;
  const int restartTimer = 0;
  receivers.PauseReceivers(true, &monitor);
  receivers.PauseReceivers(true, &restartTimer);
  EXPECT_TRUE(serial->Paused() && socket->Paused());
  // Paused receivers report inactive while keeping the port open and the PBX connected.
  EXPECT_FALSE(serial->Active() || socket->Active());
  EXPECT_TRUE(serial->ComPort().Connected());
  pbx->write("tcp\r\n");
  pty.Send("serial\r\n");
  QTest::qWait(300);
  EXPECT_EQ(sink_.received, "");
  EXPECT_EQ(pbx->state(), QAbstractSocket::ConnectedState);
  EXPECT_TRUE(receivers.IsConnected());

  receivers.PauseReceivers(false, &monitor);
  // One requester still holds the pause, so nothing is read yet.
  EXPECT_TRUE(serial->Paused() && socket->Paused());
  QTest::qWait(300);
  EXPECT_EQ(sink_.received, "");
  receivers.PauseReceivers(false, &restartTimer);
  EXPECT_TRUE(serial->Active() && socket->Active());
  // 13 bytes: "tcp\r\n" (5) and "serial\r\n" (8), in either order, since two lines feed one sink.
  EXPECT_TRUE(WaitFor([&] { return sink_.received.size() == 13; }));
  EXPECT_NE(sink_.received.find("tcp\r\n"), std::string::npos);
  EXPECT_NE(sink_.received.find("serial\r\n"), std::string::npos);
  sink_.received.clear();
  pbx->write("resumed\r\n");
  EXPECT_TRUE(WaitFor([&] { return sink_.received == "resumed\r\n"; }));

  // Switching one receiver on switches the other off and stores it so.
  receivers.SwitchSerial(true);
  EXPECT_TRUE(serial->Active());
  EXPECT_FALSE(socket->Active());
  // Each switch stores both receivers' states at once.
  EXPECT_EQ(Stored("socket_active"), "0");
  EXPECT_EQ(Stored("com_port_active"), "1");
  receivers.SwitchSocket(true);
  EXPECT_FALSE(serial->Active());
  EXPECT_TRUE(socket->Active());
  EXPECT_EQ(Stored("com_port_active"), "0");
  EXPECT_EQ(Stored("socket_active"), "1");
}

}  // namespace
}  // namespace calls
