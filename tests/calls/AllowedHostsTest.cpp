// Who may send calls to the TCP/IP receiver in server mode.
#include "calls/AllowedHosts.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTcpServer>

#include <memory>
#include <string>

#include "calls/SocketReceiverDM.h"
#include "runtime/IniFile.h"
#include "runtime/OperatorMessages.h"
#include "tests/calls/PseudoTerminal.h"
#include "tests/calls/ReceiverTestSupport.h"
#include "tests/calls/SettingsStore.h"

namespace calls {
namespace {

TEST(AllowedHostsTest, AddressesAndNetworksOfBothFamilies) {
  struct TCase {
    const char* text;
    const char* peer;
    bool allowed;
  };
  const TCase cases[] = {
      {"", "203.0.113.9", true},
      {"  ", "::1", true},
      {"192.168.1.10", "192.168.1.10", true},
      {"192.168.1.10", "192.168.1.11", false},
      {"192.168.1.0/24", "192.168.1.200", true},
      {"192.168.1.0/24", "192.168.2.1", false},
      {"10.0.0.0/8, 192.168.1.10", "10.200.3.4", true},
      {"10.0.0.0/8 ,192.168.1.10", "192.168.1.10", true},
      {"192.168.1.10", "::ffff:192.168.1.10", true},      // IPv4 through an IPv6 socket
      {"::ffff:192.168.1.0/120", "192.168.1.77", true},   // an IPv4 network written in IPv6
      {"fd00::/8", "fd12:3456::1", true},
      {"fd00::/8", "fe80::1", false},
      {"::1", "::1", true},
      {"::1", "127.0.0.1", false},
      // A list whose every item is wrong lets nobody in, rather than everyone.
      {"192.168.1.300", "192.168.1.30", false},
      {"pbx.example, 10.0.0.1", "10.0.0.1", true},
      {"10.0.0.0/40", "10.0.0.1", false},
  };
  for (const TCase& c : cases) {
    const TAllowedHosts hosts(c.text);
    EXPECT_EQ(hosts.Allows(QHostAddress(QString(c.peer))), c.allowed) << "\"" << c.text << "\" " << c.peer;
  }
  EXPECT_EQ(TAllowedHosts("pbx.example, 10.0.0.1, 10.0.0.0/40").Ignored(),
            (std::vector<std::string>{"pbx.example", "10.0.0.0/40"}));
}

int ConnectFrom(const char* source, quint16 port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, source, &local.sin_addr);
  ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(port);
  remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True when the receiver closed the connection (a read sees its end).
bool ClosedByReceiver(int fd) {
  return QTest::qWaitFor(
      [fd] {
        char byte;
        const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
      },
      5000);
}

class TReceiverRole final : public IProgramRole {
 public:
  bool IsReceiver() const override { return true; }
};

TEST(AllowedHostsTest, RefusedPeersAreClosedAtOnceAndShownOncePerAddress) {
  testing::TestApp();
  testing::TSettingsStore settings;
  runtime::TOperatorMessages messages;
  testing::TLiveLogRecorder liveLog(messages);
  testing::TCollectingSink sink;
  TReceiverRole role;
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
  TSocketReceiverDM receiver(store, messages, sink, role, QHostAddress(QHostAddress::LocalHost));

  // A stranger's calls never arrive, however often it tries; it is shown once.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int stranger = ConnectFrom("127.0.0.1", port);
    ASSERT_GE(stranger, 0);
    ::send(stranger, "injected\r\n", 10, MSG_NOSIGNAL);
    EXPECT_TRUE(ClosedByReceiver(stranger));
    ::close(stranger);
  }
  EXPECT_EQ(liveLog.Messages(), (std::vector<std::string>{"Connection from 127.0.0.1 refused: not an allowed host."}));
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
  EXPECT_EQ(sink.received, "call\r\n");
}

}  // namespace
}  // namespace calls
