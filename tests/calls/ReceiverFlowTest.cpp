// Flow control from the PBX's line to the call stream processor: a paused
// receiver keeps its line and holds the PBX back instead of dropping what it
// sent, and a burst far larger than the input buffer arrives whole over TCP
// (both modes) and a serial line.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "calls/CallStreamProcessor.h"
#include "calls/CallString.h"
#include "calls/LineStatusThread.h"
#include "calls/RDM.h"
#include "calls/ReceivedDataSink.h"
#include "calls/Receivers.h"
#include "calls/SocketReceiverDM.h"
#include "common/Clock.h"
#include "runtime/Executor.h"
#include "runtime/IniFile.h"
#include "runtime/OperatorMessages.h"
#include "tests/calls/PseudoTerminal.h"
#include "tests/calls/ReceiverTestSupport.h"
#include "tests/calls/SettingsStore.h"

namespace calls {
namespace {

using testing::TestApp;

// Answers yes to IsReceiver, so the receivers built here open their lines.
class TReceiverRole final : public IProgramRole {
 public:
  bool IsReceiver() const override { return true; }
};

// Listens on a port the system picks and returns its number; the probe closes on return, leaving
// the port free for the receiver under test to bind.
quint16 FreeLoopbackPort() {
  QTcpServer probe;
  EXPECT_TRUE(probe.listen(QHostAddress::LocalHost));
  return probe.serverPort();
}

// A blocking loopback client. A positive sendBuffer shrinks SO_SNDBUF before connecting so the
// sending side fills sooner, while 0 keeps the system's size; returns -1 when the connection is
// refused.
int ConnectRaw(quint16 port, int sendBuffer) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (sendBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Writes without blocking until the descriptor takes no more for a while;
// returns what it took. The event loop runs meanwhile.
std::string FillUntilBlocked(int fd, char fill) {
  // Stops after 20 refusals in a row, about 200 ms without progress, or at the cap of 64u << 20 =
  // 67,108,864 bytes if the peer never blocks; any accepted write resets the count.
  const std::string block(4096, fill);
  std::string sent;
  int refusals = 0;
  while (refusals < 20 && sent.size() < (64u << 20)) {
    const ssize_t n = ::send(fd, block.data(), block.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      // Only the n bytes the kernel took are counted, so sent is exactly what the peer will read.
      sent.append(block, 0, static_cast<size_t>(n));
      refusals = 0;
    } else {
      ++refusals;
      QTest::qWait(10);
    }
  }
  return sent;
}

// Sends everything, letting the event loop run while the socket is full.
void SendAll(int fd, std::string_view bytes) {
  // Any non-positive result waits 5 ms with the event loop running, which lets the receiver drain
  // the socket, then retries what is left.
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else {
      QTest::qWait(5);
    }
  }
}

// Works like FillUntilBlocked, but on the pseudo-terminal's master in 1 KiB blocks; its
// non-blocking descriptor refuses writes once the line's queue is full.
std::string FillPtyUntilBlocked(int master, char fill) {
  const std::string block(1024, fill);
  std::string sent;
  int refusals = 0;
  while (refusals < 20 && sent.size() < (64u << 20)) {
    const ssize_t n = ::write(master, block.data(), block.size());
    if (n > 0) {
      sent.append(block, 0, static_cast<size_t>(n));
      refusals = 0;
    } else {
      ++refusals;
      QTest::qWait(10);
    }
  }
  return sent;
}

class ReceiverFlowTest : public ::testing::Test {
 protected:
  // Qt sockets and timers need the application object before any receiver is built.
  void SetUp() override { TestApp(); }

  runtime::TDBIniFile& Store() { return settings_.Store(); }
  // Receivers read these settings when they are constructed, so each test stores them before
  // building one; "socket_info" holds host:port.
  void StoreSocketSettings(quint16 port, bool server) {
    Store().WriteString(kReceiverSection, "socket_info", "127.0.0.1:" + std::to_string(port));
    Store().WriteBool(kReceiverSection, "app_is_server", server);
    Store().WriteInteger(kReceiverSection, "max_connections", 1);
    Store().WriteBool(kReceiverSection, "socket_active", true);
  }
  void StoreSerialSettings(const testing::TPseudoTerminal& pty) {
    // The slave's path, then comma-separated line settings whose second field, 9600, is the baud
    // rate.
    Store().WriteString(kReceiverSection, "com_port_info", pty.SlavePath() + ",9600,3,0,0,0,0,-1,-1");
    Store().WriteBool(kReceiverSection, "com_port_active", true);
  }

  testing::TSettingsStore settings_;
  runtime::TOperatorMessages messages_;
  // Declared after messages_, so it attaches after messages_ is built and detaches before
  // messages_ is destroyed.
  testing::TLiveLogRecorder liveLog_{messages_};
  TReceiverRole role_;
};

TEST_F(ReceiverFlowTest, PausedTcpReceiverKeepsTheConnectionAndHoldsThePbxBack) {
  testing::TCollectingSink sink;
  const quint16 port = FreeLoopbackPort();
  StoreSocketSettings(port, true);
  TSocketReceiverDM socket(Store(), messages_, sink, role_);
  TReceivers receivers;
  receivers.SetSocket(&socket);
  // A 16 KiB send buffer makes the PBX side fill up, and so block, sooner.
  const int pbx = ConnectRaw(port, 16 * 1024);
  ASSERT_GE(pbx, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return socket.IsConnected(); }, 5000));
  ASSERT_EQ(::send(pbx, "before\r\n", 8, MSG_NOSIGNAL), 8);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sink.received == "before\r\n"; }, 5000));

  // Only the address matters: it names this requester to the pause bookkeeping.
  const int monitor = 0;
  receivers.PauseReceivers(true, &monitor);
  EXPECT_TRUE(socket.Paused());
  EXPECT_EQ(LineStatusText(ReadLineState(receivers), true), "TCP/IP receiver PAUSED");
  // The PBX's sending blocks: what it managed to send waits in the socket
  // buffers, and none of it is read while the pause holds.
  const std::string held = FillUntilBlocked(pbx, 'x');
  // Under 32 MiB means the filler stopped on refusals rather than at its 64 MiB cap, so the pause
  // did hold the PBX back.
  EXPECT_LT(held.size(), 32u << 20) << "the PBX was never held back";
  EXPECT_EQ(sink.received, "before\r\n");
  EXPECT_TRUE(socket.IsConnected());

  receivers.PauseReceivers(false, &monitor);
  EXPECT_TRUE(socket.Active());
  SendAll(pbx, "after\r\n");
  // The 8 bytes of "before\r\n", everything held, then the 7 bytes of "after\r\n", in that order.
  EXPECT_TRUE(QTest::qWaitFor([&] { return sink.received.size() == 8 + held.size() + 7; }, 10000));
  EXPECT_EQ(sink.received, "before\r\n" + held + "after\r\n");
  ::close(pbx);
  receivers.SetSocket(nullptr);
}

// With no room in the processor, a connection's bytes wait in the socket;
// when the receiver lets the connection go (here: fewer connections
// allowed), they are taken as last bytes, not dropped and not pushed as if
// room had been there.
TEST_F(ReceiverFlowTest, RetiringAConnectionWithoutRoomHandsItsBytesOnAsLast) {
  testing::TCollectingSink sink;
  const quint16 port = FreeLoopbackPort();
  StoreSocketSettings(port, true);
  TSocketReceiverDM socket(Store(), messages_, sink, role_);
  const int pbx = ConnectRaw(port, 0);
  ASSERT_GE(pbx, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return socket.IsConnected(); }, 5000));
  ASSERT_EQ(::send(pbx, "first\r\n", 7, MSG_NOSIGNAL), 7);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sink.received == "first\r\n"; }, 5000));

  // Room() now reports none, so the receiver leaves what arrives in the socket instead of pushing
  // it.
  sink.room = 0;
  ASSERT_EQ(::send(pbx, "waiting\r\n", 9, MSG_NOSIGNAL), 9);
  // 200 ms for the bytes to arrive and be left unread.
  QTest::qWait(200);
  EXPECT_EQ(sink.received, "first\r\n");
  // Allowing no connection retires the only one at once; its 9 waiting bytes go through PushLast,
  // which also appends them to received.
  socket.SetMaxConnections(0);
  EXPECT_EQ(socket.ConnectionCount(), 0);
  EXPECT_EQ(sink.pushedLast, "waiting\r\n");
  EXPECT_EQ(sink.received, "first\r\nwaiting\r\n");
  ::close(pbx);
}

TEST_F(ReceiverFlowTest, PausedSerialReceiverKeepsThePortAndHoldsThePbxBack) {
  testing::TCollectingSink sink;
  testing::TPseudoTerminal pty;
  StoreSerialSettings(pty);
  TRDM serial(Store(), messages_, sink, role_);
  TReceivers receivers;
  receivers.SetSerial(&serial);
  ASSERT_TRUE(serial.Active());

  const int monitor = 0;
  receivers.PauseReceivers(true, &monitor);
  EXPECT_EQ(LineStatusText(ReadLineState(receivers), true), "Serial receiver PAUSED");
  const std::string held = FillPtyUntilBlocked(pty.Master(), 'y');
  // At least one block went in; under 1 MiB shows the writes stopped on refusals rather than at
  // the 64 MiB cap.
  EXPECT_GT(held.size(), 0u);
  EXPECT_LT(held.size(), 1u << 20) << "the line was never held back";
  // Nothing was sent before the pause, so nothing may have been read during it.
  EXPECT_EQ(sink.received, "");
  EXPECT_TRUE(serial.ComPort().Connected());

  receivers.PauseReceivers(false, &monitor);
  pty.Send("after\r\n");
  // Everything held comes first, then the 7 bytes of "after\r\n".
  EXPECT_TRUE(QTest::qWaitFor([&] { return sink.received.size() == held.size() + 7; }, 10000));
  EXPECT_EQ(sink.received, held + "after\r\n");
  receivers.SetSerial(nullptr);
}

// The whole road with the program's own flow control: the processor on its
// thread, the input buffer monitor pausing and resuming the receivers on the
// main thread, 10,000 calls sent as fast as the line takes them.
class TCountingConsumer final : public ICallConsumer {
 public:
  // Keeps the phone of each call in the order the processor delivers, or an empty string for a
  // call with none.
  void Append(const TCallData& call) override {
    std::lock_guard lock(mutex_);
    phones_.push_back(call.Phone.value_or(""));
  }
  std::vector<std::string> Phones() const {
    std::lock_guard lock(mutex_);
    return phones_;
  }
  std::size_t Count() const {
    std::lock_guard lock(mutex_);
    return phones_.size();
  }

 private:
  mutable std::mutex mutex_;  // the processor thread appends, the test reads
  std::vector<std::string> phones_;
};

// Drops every scheduled job and every cancel, so no timed work of the processor runs.
class TNoScheduler final : public IEventScheduler {
 public:
  void ScheduleIn(std::string_view, std::int64_t, std::function<void()>) override {}
  void Cancel(std::string_view) override {}
};

// Refuses every request to set the local time with an error text, leaving the machine's clock
// alone.
class TUntouchedClock final : public ISystemTime {
 public:
  std::optional<std::string> SetLocal(common::TDateTime) override { return "not in tests"; }
};

// Counts the pauses the monitor asks for, passing them on.
class TCountedReceivers final : public IReceiverControl {
 public:
  // Wraps TReceivers so the test can tell whether the monitor ever paused them; only pause
  // requests are counted, and resumes pass straight on.
  explicit TCountedReceivers(TReceivers& receivers) : receivers_(receivers) {}
  void PauseReceivers(bool pause, const void* requester) override {
    if (pause) ++pauses;
    receivers_.PauseReceivers(pause, requester);
  }
  bool IsConnected() const override { return receivers_.IsConnected(); }
  int pauses = 0;  // main thread

 private:
  TReceivers& receivers_;
};

constexpr int kBurstCalls = 10000;

// Gives ten digits for each n below 90,000,000: n = 0 gives "0810000000" and n = 9999 gives
// "0810009999", so every call of the burst has its own number.
std::string Phone(int n) { return "08" + std::to_string(10000000 + n); }

// Renders kBurstCalls calls with the default schema into one byte stream.
std::string BurstStream() {
  TCallString schema;
  EXPECT_TRUE(schema.LoadSchema(kDefaultCallStringSchema));
  const double day = *common::EncodeDate(2026, 11, 3);
  std::string stream;
  for (int n = 0; n < kBurstCalls; ++n) {
    TCallData call;
    // The calls are one minute apart, since a day has 1440 minutes: n = 1440 falls at 00:00 of the
    // next day.
    call.DateTime = day + n / 1440.0;
    call.Duration = 60;
    call.Phone = Phone(n);
    // Extensions cycle through 200 to 249.
    call.Extension = std::to_string(200 + n % 50);
    stream += schema.Render(call);
  }
  return stream;
}

enum class TLine { kTcpServer, kTcpClient, kSerial };

class ReceiverBurstTest : public ReceiverFlowTest, public ::testing::WithParamInterface<TLine> {};

TEST_P(ReceiverBurstTest, TenThousandCallsAtFullSpeedArriveWhole) {
  const std::filesystem::path dump = dbtest::MakeTempFolder();
  runtime::TExecutor executor(&messages_);
  TReceivers receivers;
  TCountedReceivers counted(receivers);
  // The monitor pauses and resumes the receivers through the counting wrapper, posting its work to
  // the main thread.
  TInputBufferMonitor monitor(64, 32, counted, MainThreadPoster());
  TCountingConsumer consumer;
  TNoScheduler scheduler;
  TUntouchedClock clock;
  // serveWhileStopping runs pending main-thread work whenever the processor calls it while
  // stopping.
  TCallStreamProcessor processor({.monitor = monitor,
                                  .receivers = counted,
                                  .consumer = consumer,
                                  .scheduler = scheduler,
                                  .systemTime = clock,
                                  .messages = messages_,
                                  .postToMain = MainThreadPoster(),
                                  .storeSchemaText = {},
                                  .serveWhileStopping = [] { runtime::RunPendingInMain(); }},
                                 {dump.string(), 3600, false});
  processor.Start();
  // Bytes the receivers push reach the processor through this sink.
  TCallStreamSink sink(processor);
  const std::string stream = BurstStream();
  // The burst is over ten times the pause threshold, so over TCP it must fill the input buffer.
  ASSERT_GT(stream.size(), 10 * monitor.PauseThreshold());

  // Set by the writer thread only after the whole stream went out, and read here after the join.
  std::atomic<bool> sent{false};
  std::thread pbx;
  std::unique_ptr<TSocketReceiverDM> socket;
  std::unique_ptr<TRDM> serial;
  std::unique_ptr<testing::TPseudoTerminal> pty;
  QTcpServer pbxServer;  // client mode: the PBX listens
  const quint16 port = FreeLoopbackPort();
  // Starts the PBX thread that writes the whole stream to fd. A blocking socket waits inside send,
  // while the pseudo-terminal's non-blocking master gets EAGAIN and waits up to 100 ms for
  // POLLOUT. A hard error ends the thread with sent still false.
  const auto sendAll = [&](int fd, bool isSocket) {
    pbx = std::thread([&stream, &sent, fd, isSocket] {
      for (std::size_t at = 0; at < stream.size();) {
        const ssize_t n = isSocket ? ::send(fd, stream.data() + at, stream.size() - at, MSG_NOSIGNAL)
                                   : ::write(fd, stream.data() + at, stream.size() - at);
        if (n > 0) {
          at += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
          return;
        } else {
          pollfd wait{fd, POLLOUT, 0};
          ::poll(&wait, 1, 100);
        }
      }
      sent.store(true);
    });
  };
  int pbxFd = -1;
  QTcpSocket* accepted = nullptr;
  switch (GetParam()) {
    case TLine::kTcpServer:
      StoreSocketSettings(port, true);
      socket = std::make_unique<TSocketReceiverDM>(Store(), messages_, sink, role_);
      receivers.SetSocket(socket.get());
      // Default send buffer: here the receivers' own pausing, not a small buffer, must hold the
      // PBX back.
      pbxFd = ConnectRaw(port, 0);
      ASSERT_GE(pbxFd, 0);
      sendAll(pbxFd, true);
      break;
    case TLine::kTcpClient:
      // In client mode the PBX listens on the probed port and the receiver connects to it.
      ASSERT_TRUE(pbxServer.listen(QHostAddress::LocalHost, port));
      StoreSocketSettings(port, false);
      socket = std::make_unique<TSocketReceiverDM>(Store(), messages_, sink, role_);
      receivers.SetSocket(socket.get());
      ASSERT_TRUE(QTest::qWaitFor([&] { return pbxServer.hasPendingConnections(); }, 5000));
      accepted = pbxServer.nextPendingConnection();
      // A separate descriptor for the writer thread, closed with pbxFd at the end while accepted
      // keeps its own.
      pbxFd = ::dup(static_cast<int>(accepted->socketDescriptor()));
      sendAll(pbxFd, true);
      break;
    case TLine::kSerial:
      pty = std::make_unique<testing::TPseudoTerminal>();
      StoreSerialSettings(*pty);
      serial = std::make_unique<TRDM>(Store(), messages_, sink, role_);
      receivers.SetSerial(serial.get());
      ASSERT_TRUE(serial->Active());
      sendAll(pty->Master(), false);
      break;
  }

  // Up to 60 s for all calls to come through the processor.
  EXPECT_TRUE(QTest::qWaitFor([&] { return consumer.Count() >= kBurstCalls; }, 60000))
      << consumer.Count() << " calls";
  // Joining first makes the sent flag final before it is read.
  pbx.join();
  EXPECT_TRUE(sent.load());
  // Over TCP the burst outruns the processor; a pseudo-terminal's small
  // queue paces it by itself.
  if (GetParam() != TLine::kSerial) {
    EXPECT_GT(counted.pauses, 0) << "the burst never filled the input buffer";
  }
  const std::vector<std::string> phones = consumer.Phones();
  ASSERT_EQ(phones.size(), static_cast<std::size_t>(kBurstCalls));
  // Phones in call order show that no call was dropped, repeated or reordered across the pauses.
  for (int n = 0; n < kBurstCalls; ++n) ASSERT_EQ(phones[static_cast<std::size_t>(n)], Phone(n)) << n;
  // No chunk ever found the buffer full, nothing else went wrong.
  EXPECT_TRUE(liveLog_.Messages().empty()) << liveLog_.Messages().front();

  // The receivers are detached and destroyed before the processor stops. The pseudo-terminal
  // closes its own master, so only a socket descriptor is closed here.
  receivers.SetSocket(nullptr);
  receivers.SetSerial(nullptr);
  socket.reset();
  serial.reset();
  if (GetParam() != TLine::kSerial && pbxFd >= 0) ::close(pbxFd);
  processor.StopAndJoin();
  // The temporary folder is removed only after the processor has stopped.
  std::filesystem::remove_all(dump);
}

// Runs the burst over each kind of line; the lambda gives each instance its name.
INSTANTIATE_TEST_SUITE_P(Lines, ReceiverBurstTest,
                         ::testing::Values(TLine::kTcpServer, TLine::kTcpClient, TLine::kSerial),
                         [](const ::testing::TestParamInfo<TLine>& line) {
                           switch (line.param) {
                             case TLine::kTcpServer: return std::string("TcpServer");
                             case TLine::kTcpClient: return std::string("TcpClient");
                             case TLine::kSerial: return std::string("Serial");
                           }
                           // Reached only for a value outside the three listed.
                           return std::string();
                         });

}  // namespace
}  // namespace calls
