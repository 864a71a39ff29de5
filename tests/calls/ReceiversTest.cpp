#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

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

class TTestRole final : public IProgramRole {
 public:
  bool IsReceiver() const override { return receiver; }
  bool receiver = true;
};

const std::string kSocketError10061 = "Asynchronous socket error 10061.";

quint16 FreeLoopbackPort() {
  QTcpServer probe;
  EXPECT_TRUE(probe.listen(QHostAddress::LocalHost));
  return probe.serverPort();
}

bool WaitFor(const std::function<bool()>& condition, int ms = 5000) { return QTest::qWaitFor(condition, ms); }

class ReceiversTest : public ::testing::Test {
 protected:
  void SetUp() override { TestApp(); }

  runtime::TDBIniFile& Store() { return settings_.Store(); }
  // What another connection reads: stored and committed.
  std::string Stored(const char* key) { return settings_.Committed(kReceiverSection, key); }

  std::unique_ptr<TRDM> MakeSerial() { return std::make_unique<TRDM>(Store(), messages_, sink_, role_); }
  std::unique_ptr<TSocketReceiverDM> MakeSocket() {
    return std::make_unique<TSocketReceiverDM>(Store(), messages_, sink_, role_, QHostAddress(QHostAddress::LocalHost));
  }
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
};

TEST_F(ReceiversTest, SerialReceiverOpensAtStartAndPushesThePbxBytesInOrder) {
  testing::TPseudoTerminal pty;
  Store().WriteString(kReceiverSection, "com_port_info", pty.SlavePath() + ",9600,3,0,0,1,0,0,-1");
  Store().WriteBool(kReceiverSection, "com_port_active", true);
  auto serial = MakeSerial();
  ASSERT_TRUE(serial->Active());
  EXPECT_EQ(serial->ComPort().PortName(), pty.SlavePath());
  EXPECT_FALSE(serial->IsConnected());  // a pseudo-terminal has no status lines

  std::string stream;
  for (int i = 0; i < 100; ++i) stream += "2024-05-07 12:0" + std::to_string(i % 10) + " 201 0888123456\r\n";
  pty.Send(stream);
  EXPECT_TRUE(WaitFor([&] { return sink_.received.size() >= stream.size(); }));
  EXPECT_EQ(sink_.received, stream);

  serial->ComPort().SetBaudRateValue(4800);
  serial.reset();
  EXPECT_EQ(Stored("com_port_active"), "1");
  EXPECT_EQ(Stored("com_port_info"), pty.SlavePath() + ",4800,3,0,0,1,0,0,-1");
  EXPECT_TRUE(liveLog_.Messages().empty());
}

TEST_F(ReceiversTest, SerialReceiverThatCannotOpenSaysSoAndStaysOff) {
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
  role_.receiver = false;
  auto serial = MakeSerial();
  auto socket = MakeSocket();
  EXPECT_FALSE(serial->Active());
  EXPECT_FALSE(socket->Active());
  socket->Switch(true);
  EXPECT_FALSE(socket->Active());
  QTcpSocket pbx;
  pbx.connectToHost(QHostAddress::LocalHost, port);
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

  auto second = ConnectPbx(port);
  second->write("intruder\r\n");
  EXPECT_TRUE(WaitFor([&] { return second->state() == QAbstractSocket::UnconnectedState; }));
  first->write("call two\r\n");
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
  EXPECT_TRUE(WaitFor([&] { return sink_.received.size() >= 32; }));
  EXPECT_EQ(sink_.received, "call one\r\ncall two\r\ncall three\r\n");

  first->close();
  third->disconnectFromHost();
  EXPECT_TRUE(WaitFor([&] { return socket->ConnectionCount() == 0; }));
  EXPECT_FALSE(socket->IsConnected());
  EXPECT_TRUE(liveLog_.Messages().empty());
}

TEST_F(ReceiversTest, ClientReconnectsAboutASecondAfterThePbxDrops) {
  QTcpServer pbx;
  ASSERT_TRUE(pbx.listen(QHostAddress::LocalHost));
  StoreSocketSettings(pbx.serverPort(), false, 1, false);
  auto socket = MakeSocket();
  socket->Switch(true);
  ASSERT_TRUE(pbx.waitForNewConnection(5000));
  QTcpSocket* line = pbx.nextPendingConnection();
  ASSERT_TRUE(WaitFor([&] { return socket->IsConnected(); }));
  line->write("before\r\n");
  ASSERT_TRUE(WaitFor([&] { return sink_.received == "before\r\n"; }));

  QElapsedTimer sinceDrop;
  sinceDrop.start();
  line->disconnectFromHost();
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
  EXPECT_TRUE(WaitFor([&] { return liveLog_.Messages().size() == 2; }));
  EXPECT_EQ(liveLog_.Messages(), (std::vector<std::string>{kSocketError10061, kSocketError10061}));
  EXPECT_TRUE(socket->Active());
}

TEST_F(ReceiversTest, AServerWhosePortIsTakenSaysSoOnceAndListensWhenItFrees) {
  auto blocker = std::make_unique<QTcpServer>();
  ASSERT_TRUE(blocker->listen(QHostAddress::LocalHost));
  const quint16 port = blocker->serverPort();
  StoreSocketSettings(port, true, 1, false);
  auto socket = MakeSocket();
  socket->Switch(true);
  ASSERT_TRUE(WaitFor([&] { return !liveLog_.Messages().empty(); }));
  QTest::qWait(2500);
  EXPECT_EQ(liveLog_.Messages(), std::vector<std::string>{"Asynchronous socket error 10048."});
  blocker.reset();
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

  socket->SetServerMode(false);
  EXPECT_TRUE(socket->Active());
  EXPECT_TRUE(WaitFor([&] { return pbx->state() == QAbstractSocket::UnconnectedState; }));
  // Now it is the receiver that calls; nobody answers until the PBX listens.
  ASSERT_TRUE(WaitFor([&] { return liveLog_.Messages() == std::vector<std::string>{kSocketError10061}; }));
  QTcpServer listeningPbx;
  ASSERT_TRUE(listeningPbx.listen(QHostAddress::LocalHost, port));
  EXPECT_TRUE(WaitFor([&] { return socket->IsConnected(); }));
  EXPECT_TRUE(listeningPbx.hasPendingConnections());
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
  EXPECT_FALSE(serial->Active() || socket->Active());
  EXPECT_TRUE(serial->ComPort().Connected());
  pbx->write("tcp\r\n");
  pty.Send("serial\r\n");
  QTest::qWait(300);
  EXPECT_EQ(sink_.received, "");
  EXPECT_EQ(pbx->state(), QAbstractSocket::ConnectedState);
  EXPECT_TRUE(receivers.IsConnected());

  receivers.PauseReceivers(false, &monitor);
  EXPECT_TRUE(serial->Paused() && socket->Paused());
  QTest::qWait(300);
  EXPECT_EQ(sink_.received, "");
  receivers.PauseReceivers(false, &restartTimer);
  EXPECT_TRUE(serial->Active() && socket->Active());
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
