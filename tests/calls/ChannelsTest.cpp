/*
 * Exercises the two PBX channel kinds against real endpoints: a serial channel over a
 * pseudo-terminal and a TCP channel against a local listener. Each channel is built on a settings
 * store with a section and key, reads its settings text with LoadSettings and writes it back with
 * SaveSettings, and hands received text to a callback. The fixture's Collect callback appends
 * every received piece to one string, which the tests poll with qWaitFor while Qt events run. The
 * error-text checks pin the exact messages the channels give for connect and send failures.
 */
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "calls/SerialChannel.h"
#include "calls/TcpChannel.h"
#include "runtime/IniFile.h"
#include "tests/calls/PseudoTerminal.h"
#include "tests/calls/SettingsStore.h"

namespace calls {
namespace {

using testing::TestApp;

class ChannelsTest : public ::testing::Test {
 protected:
  void SetUp() override { TestApp(); }

  // The callback captures this, so it must not outlive the fixture; text may arrive split into any
  // number of pieces and is only joined here.
  TCustomChannel::TReceiveCallback Collect() {
    return [this](const std::string& text) { received_ += text; };
  }

  testing::TSettingsStore store_;
  std::string received_;
};

TEST_F(ChannelsTest, SerialChannelCarriesBytesBothWaysAndKeepsItsSettingsUnderItsKey) {
  testing::TPseudoTerminal pty;
  // The stored text uses the serial driver's settings format: device path, then the baud rate
  // 19200 and the remaining fields.
  store_.Store().WriteString("Definity", "terminal", pty.SlavePath() + ",19200,3,0,0,0,0,-1,-1");
  TSerialChannel channel(store_.Store(), Collect(), "Definity", "terminal");
  channel.LoadSettings();
  // LoadSettings has parsed the stored text into the driver before any open, as the baud rate
  // shows.
  EXPECT_EQ(channel.Driver().BaudRateValue(), 19200u);
  ASSERT_TRUE(channel.Open());
  EXPECT_TRUE(channel.Send("set station 201\r"));
  EXPECT_EQ(pty.Receive(16), "set station 201\r");
  pty.Send("\x1b[2Jcommand successfully completed");
  // 34 is the length of the reply: four bytes of escape sequence plus the 30-character text, which
  // may arrive in several pieces.
  EXPECT_TRUE(QTest::qWaitFor([&] { return received_.size() >= 34; }, 5000));
  EXPECT_EQ(received_, "\x1b[2Jcommand successfully completed");
  channel.Close();
  // After Close a send fails instead of being queued.
  EXPECT_FALSE(channel.Send("x"));

  channel.Driver().SetBaudRateValue(2400);
  channel.SaveSettings();
  // Only the baud field changes in the saved text; the path and other fields are written back as
  // loaded.
  EXPECT_EQ(store_.Store().ReadString("Definity", "terminal", ""), pty.SlavePath() + ",2400,3,0,0,0,0,-1,-1");
}

TEST_F(ChannelsTest, SerialChannelErrorTextsFollowTheDeviceCheck) {
  TSerialChannel channel(store_.Store(), nullptr, "Definity", "terminal");
  EXPECT_EQ(channel.ConnectErrorText(), "Could not connect to serial port.\r\nPlease, check port settings and try again.");
  // The send error text switches with the driver's line-status check: with it on the advice is
  // about the device and cable, with it off about connections and hardware flow control.
  channel.Driver().SetCheckLineStatus(true);
  EXPECT_EQ(channel.SendErrorText(),
            "No device connected to serial port or device is off. Please, turn it on.\r\n"
            "Try setting Device Check to Off in the settings dialog box.\r\n"
            "Also, replace your two wires serial cable with a full wires cable.");
  channel.Driver().SetCheckLineStatus(false);
  EXPECT_EQ(channel.SendErrorText(),
            "Please, check connections and try again.\r\n"
            "Turn serial device on or, try setting Device Check to On in the settings dialog box.\r\n"
            "Also, disable Hardware Flow Control if you are using a two wires cable.");
}

TEST_F(ChannelsTest, TcpChannelSettingsTextGivesHostAndPort) {
  struct {
    const char* text;
    const char* host;
    int port;
  } const cases[] = {
      {"10.0.0.5:2300", "10.0.0.5", 2300}, {"10.0.0.5:x", "10.0.0.5", 23}, {"10.0.0.5", "192.168.0.1", 23},
      {"", "192.168.0.1", 23},             {"pbx:70000", "pbx", 23},      {"pbx:-1", "pbx", 23},
      {"pbx: 80", "pbx", 23},               {"a:1:2", "a", 23},
  };
  for (const auto& c : cases) {
    store_.Store().WriteString("Siemens", "terminal", c.text);
    // A fresh channel per case, so no value carries over from the previous case.
    TTcpChannel channel(store_.Store(), nullptr, "Siemens", "terminal");
    channel.LoadSettings();
    EXPECT_EQ(channel.Address(), c.host) << c.text;
    EXPECT_EQ(channel.Port(), c.port) << c.text;
  }
  TTcpChannel channel(store_.Store(), nullptr, "Siemens", "terminal");
  channel.SetAddress("pbx.example");
  channel.SetPort(7001);
  channel.SaveSettings();
  // Saved as host, colon, port.
  EXPECT_EQ(store_.Store().ReadString("Siemens", "terminal", ""), "pbx.example:7001");
}

TEST_F(ChannelsTest, TcpChannelTalksToAListeningPbx) {
  QTcpServer pbx;
  ASSERT_TRUE(pbx.listen(QHostAddress::LocalHost));
  TTcpChannel channel(store_.Store(), Collect(), "Siemens", "terminal");
  channel.SetAddress("127.0.0.1");
  channel.SetPort(pbx.serverPort());
  ASSERT_TRUE(channel.Open());
  // After a good open the error code is 0, and the connect error text then carries no socket-error
  // line.
  EXPECT_EQ(channel.ErrorCode(), 0);
  EXPECT_EQ(channel.ConnectErrorText(), "Could not open TCP connection.");
  // The accepted connection may already be queued or may still need the wait.
  ASSERT_TRUE(pbx.hasPendingConnections() || pbx.waitForNewConnection(5000));
  QTcpSocket* line = pbx.nextPendingConnection();
  EXPECT_TRUE(channel.Send("AMO-SCSU\r\n"));
  // 10 is the length of "AMO-SCSU\r\n".
  EXPECT_TRUE(QTest::qWaitFor([&] { return line->bytesAvailable() >= 10; }, 5000));
  EXPECT_EQ(line->readAll(), "AMO-SCSU\r\n");
  line->write("<\r\n");
  EXPECT_TRUE(QTest::qWaitFor([&] { return received_ == "<\r\n"; }, 5000));
  channel.Close();
  EXPECT_FALSE(channel.Send("x"));
}

TEST_F(ChannelsTest, RefusedTcpConnectionNamesTheSocketError) {
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
  // Takes a port that was just free and closes its listener, so a connect to it is refused.
  const quint16 closedPort = probe.serverPort();
  probe.close();
  TTcpChannel channel(store_.Store(), nullptr, "Siemens", "terminal");
  channel.SetAddress("127.0.0.1");
  channel.SetPort(closedPort);
  EXPECT_FALSE(channel.Open());
  // Both texts end with the socket error number recorded by the failed open.
  EXPECT_EQ(channel.ConnectErrorText(), "Could not open TCP connection.\r\nAsynchronous socket error 10061.");
  EXPECT_EQ(channel.SendErrorText(), "Cannot send TCP data on active connection.\r\nAsynchronous socket error 10061.");
}

TEST_F(ChannelsTest, ATcpConnectThatNeverCompletesEndsAsATimeOut) {
  // A listener that accepts nothing and has no room left in its queue lets
  // further connection attempts hang.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::vector<std::unique_ptr<QTcpSocket>> queued;
  // Two client connects fill the accept queue; their own connect results are not checked.
  for (int i = 0; i < 2; ++i) {
    queued.push_back(std::make_unique<QTcpSocket>());
    queued.back()->connectToHost(QHostAddress::LocalHost, ntohs(address.sin_port));
    queued.back()->waitForConnected(1000);
  }

  TTcpChannel channel(store_.Store(), nullptr, "Siemens", "terminal");
  channel.SetAddress("127.0.0.1");
  channel.SetPort(ntohs(address.sin_port));
  // Caps the wait so the hung connect ends after 300 ms and is reported with a different error
  // number than the refused one.
  channel.SetConnectWaitMs(300);
  EXPECT_FALSE(channel.Open());
  EXPECT_EQ(channel.ConnectErrorText(), "Could not open TCP connection.\r\nAsynchronous socket error 10060.");
  ::close(listener);
}

}  // namespace
}  // namespace calls
