/*
 * Drives TCommPortDriverEx against the slave side of a pseudo-terminal, with the test playing the
 * PBX on the master side. The fixture points the driver at the slave path with a 5 ms polling
 * delay, and CollectReceivedBytes installs a receive handler that checks each chunk comes from
 * this driver, on the application's thread and no larger than the input buffer, then appends it.
 * Line settings are read back with tcgetattr on the master to see what Connect and the setters
 * applied. Further tests cover write timeouts, range-checked setters, the mapping of Windows port
 * names to device paths and the comma-separated settings text.
 */
#include "calls/CommPortDriverEx.h"

#include <gtest/gtest.h>

#include <QThread>

#include <chrono>
#include <termios.h>

#include "tests/calls/PseudoTerminal.h"

namespace calls {
namespace {

using testing::TestApp;
using testing::TPseudoTerminal;

class CommPortDriverExTest : public ::testing::Test {
 protected:
  // A short polling delay keeps the receive waits quick; a test that needs the driver to stop
  // reading raises it.
  void SetUp() override {
    TestApp();
    driver_.SetPortName(pty_.SlavePath());
    driver_.SetPollingDelay(5);
  }

  // Collects every received chunk until count bytes arrived or 5 s passed.
  std::string ReceiveThroughDriver(size_t count) {
    // The wait result is ignored: a timeout shows up as a shorter string in the caller's
    // comparison.
    static_cast<void>(QTest::qWaitFor([&] { return received_.size() >= count; }, 5000));
    return received_;
  }

  void CollectReceivedBytes() {
    driver_.OnReceiveData = [this](TCommPortDriverEx& sender, const char* data, size_t n) {
      EXPECT_EQ(&sender, &driver_);
      EXPECT_EQ(QThread::currentThread(), TestApp().thread());
      // Chunks are bounded by InBufSize, so with 128 the 3000-byte stream arrives in at least 24
      // pieces.
      EXPECT_LE(n, driver_.InBufSize());
      received_.append(data, n);
    };
  }

  termios SlaveTermios() {
    termios tio{};
    // Terminal settings asked through the master are the slave's.
    EXPECT_EQ(tcgetattr(pty_.Master(), &tio), 0);
    return tio;
  }

  TPseudoTerminal pty_;
  TCommPortDriverEx driver_;
  std::string received_;
};

TEST_F(CommPortDriverExTest, BytesFromThePbxArriveInOrderAndWhatTheDriverWritesArrivesThere) {
  CollectReceivedBytes();
  driver_.SetInBufSize(128);
  ASSERT_TRUE(driver_.Connect()) << driver_.ErrorText();
  std::string stream;
  // Seven is odd, so every 256 consecutive values of i*7%256 cover all byte values, NUL and 0xff
  // included; the comparison shows no byte is changed or dropped.
  for (int i = 0; i < 3000; ++i) stream += static_cast<char>(i * 7 % 256);
  // Sent in writes of 1000 and 2000 bytes; the driver's chunks need not match them.
  pty_.Send(stream.substr(0, 1000));
  pty_.Send(stream.substr(1000));
  EXPECT_EQ(ReceiveThroughDriver(stream.size()), stream);

  // The length is given explicitly because the embedded NUL would end a plain C-string constructor
  // after four bytes.
  const std::string command = std::string("DIAL\0\r\n\xff", 8);
  EXPECT_TRUE(driver_.SendString(command));
  EXPECT_EQ(pty_.Receive(command.size()), command);

  driver_.Disconnect();
  EXPECT_FALSE(driver_.Connected());
  // Once disconnected, Write takes 0 bytes, OutputFree reports -1 and Purge fails.
  EXPECT_EQ(driver_.Write("x", 1, 100), 0u);
  EXPECT_EQ(driver_.OutputFree(), -1);
  EXPECT_FALSE(driver_.Purge(true, true));
}

TEST_F(CommPortDriverExTest, OpensExclusivelyAndFailsOnAMissingDevice) {
  ASSERT_TRUE(driver_.Connect());
  // Connect on an already open driver succeeds again.
  EXPECT_TRUE(driver_.Connect());
  TCommPortDriverEx second;
  second.SetPortName(pty_.SlavePath());
  // The device is held exclusively: a second driver cannot open the same path until the first lets
  // go.
  EXPECT_FALSE(second.Connect());
  driver_.Disconnect();
  EXPECT_TRUE(second.Connect()) << second.ErrorText();

  TCommPortDriverEx missing;
  missing.SetPortName("/dev/dialtrove-no-such-port");
  EXPECT_FALSE(missing.Connect());
  EXPECT_FALSE(missing.Connected());
}

TEST_F(CommPortDriverExTest, LineSettingsReachTheDeviceAtConnectAndAtOnceWhileOpen) {
  // The rate 14400 is read back from the master below, so the driver passes that number through to
  // the terminal.
  driver_.SetAll(pty_.SlavePath(), 14400, 2, 2, 2, 2, 1, false, true);  // even parity, 2 stop bits
  ASSERT_TRUE(driver_.Connect()) << driver_.ErrorText();
  // A pseudo-terminal keeps eight bits and no parity check whatever it is
  // told; the parity kind bits and everything else stay as set.
  termios tio = SlaveTermios();
  // Parity 2 leaves both parity-kind bits clear.
  EXPECT_EQ(tio.c_cflag & (PARODD | CMSPAR), 0u);
  EXPECT_TRUE(tio.c_cflag & CSTOPB);
  EXPECT_TRUE(tio.c_cflag & CRTSCTS);
  EXPECT_TRUE((tio.c_iflag & IXON) && (tio.c_iflag & IXOFF));
  EXPECT_EQ(tio.c_cc[VSTART], 17);
  EXPECT_EQ(tio.c_cc[VSTOP], 19);
  // The line is raw: no canonical input, echo or output processing, so bytes pass unaltered.
  EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO));
  EXPECT_FALSE(tio.c_oflag & OPOST);
  EXPECT_EQ(TerminalBaudRate(pty_.Master()), 14400u);

  // Bytes waiting in the input queue are purged by a change of line settings.
  CollectReceivedBytes();
  // With a 60 s delay the driver does not poll during the setter calls, so "stale" is still queued
  // when the first setter purges the input.
  driver_.SetPollingDelay(60000);
  pty_.Send("stale");
  EXPECT_TRUE(driver_.SetParity(3)) << driver_.ErrorText();
  EXPECT_TRUE(driver_.SetStopBits(0));
  EXPECT_TRUE(driver_.SetBaudRate(TBaudRate::br57600));
  EXPECT_TRUE(driver_.SetSwFlow(0));
  tio = SlaveTermios();
  // Parity 3 sets both PARODD and CMSPAR.
  EXPECT_EQ(tio.c_cflag & (PARODD | CMSPAR), static_cast<tcflag_t>(PARODD | CMSPAR));
  EXPECT_FALSE(tio.c_cflag & CSTOPB);
  EXPECT_FALSE(tio.c_iflag & IXON);
  EXPECT_EQ(TerminalBaudRate(pty_.Master()), 57600u);
  driver_.SetPollingDelay(5);
  pty_.Send("fresh");
  // Only "fresh" arrives, so "stale" was dropped from the input queue.
  EXPECT_EQ(ReceiveThroughDriver(5), "fresh");
}

TEST_F(CommPortDriverExTest, WriteStopsAtOnceWithoutAStatusLineWhenCheckingTheLine) {
  // A pseudo-terminal has no modem status lines.
  driver_.SetCheckLineStatus(true);
  driver_.SetOutputTimeout(30000);
  ASSERT_TRUE(driver_.Connect());
  // No status line is up on a pseudo-terminal, so LineStatus is 0.
  EXPECT_EQ(driver_.LineStatus(), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(driver_.SendString("ATDT123\r"));
  // The send fails well before the 30 s output timeout: the line check fails at once instead of
  // waiting.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // An empty string succeeds even with the check failing, as there is nothing to write.
  EXPECT_TRUE(driver_.SendString(""));
  driver_.SetCheckLineStatus(false);
  EXPECT_TRUE(driver_.SendString("ATDT123\r"));
  EXPECT_EQ(pty_.Receive(8), "ATDT123\r");
}

TEST_F(CommPortDriverExTest, WriteGivesUpWhenTheLineTakesNothingWithinTheTimeout) {
  driver_.SetOutputTimeout(200);
  ASSERT_TRUE(driver_.Connect());
  // The PBX end reads nothing, so the line fills up.
  const std::string block(4096, 'x');
  size_t total = 0;
  // Each round writes 4096-byte blocks with no wait until one is only partly taken, counting that
  // partial write too; the 50 ms pause comes before the second round fills again.
  for (int round = 0; round < 2; ++round) {
    size_t sent;
    while ((sent = driver_.Write(block.data(), block.size(), 0)) == block.size()) total += sent;
    total += sent;
    QTest::qWait(50);
  }
  // Output room is still reported, yet the ten-byte send below fails because the line takes
  // nothing within the 200 ms timeout.
  EXPECT_GT(driver_.OutputFree(), 0);
  EXPECT_FALSE(driver_.SendString("0123456789"));
  // Purge succeeds on the open port, unlike after Disconnect.
  EXPECT_TRUE(driver_.Purge(false, true));
  EXPECT_GT(total, 0u);
}

TEST(CommPortDriverExPropertiesTest, SettersKeepValuesInRangeAndLinked) {
  TestApp();
  TCommPortDriverEx driver;
  // A new driver starts at port 2, named \\.\COM2.
  EXPECT_EQ(driver.Port(), 2);
  EXPECT_EQ(driver.PortName(), "\\\\.\\COM2");
  driver.SetPort(5);
  EXPECT_EQ(driver.PortName(), "\\\\.\\COM5");
  driver.SetPortName("/dev/ttyUSB0");
  // A name that is not of the \\.\COMn form sets Port to 0; setting 17 afterwards leaves the name
  // as it is.
  EXPECT_EQ(driver.Port(), 0);
  driver.SetPort(17);
  EXPECT_EQ(driver.PortName(), "/dev/ttyUSB0");

  driver.SetBaudRate(TBaudRate::br19200);
  EXPECT_EQ(driver.BaudRateValue(), 19200u);
  driver.SetBaudRateValue(12345);
  // A rate with no enumerator of its own becomes brCustom and keeps its exact number.
  EXPECT_EQ(driver.BaudRate(), TBaudRate::brCustom);
  EXPECT_EQ(driver.BaudRateValue(), 12345u);

  struct {
    unsigned asked, got;
  } const sizes[] = {{100, 128}, {10000, 8192}, {4000, 4000}};
  for (const auto& size : sizes) {
    driver.SetInBufSize(size.asked);
    driver.SetOutBufSize(size.asked);
    EXPECT_EQ(driver.InBufSize(), size.got) << size.asked;
    EXPECT_EQ(driver.OutBufSize(), size.got) << size.asked;
  }
  driver.SetPollingDelay(1);
  // A polling delay asked as 1 is raised to 5.
  EXPECT_EQ(driver.PollingDelay(), 5);
  driver.SetParity(9);
  driver.SetDataBits(-1);
  // Parity 9 is capped at 4 and data bits -1 raised to 0.
  EXPECT_EQ(driver.Parity(), 4);
  EXPECT_EQ(driver.DataBits(), 0);
}

TEST_F(CommPortDriverExTest, PortAndQueueSizesAreIgnoredWhileOpen) {
  driver_.SetInBufSize(1024);
  ASSERT_TRUE(driver_.Connect());
  driver_.SetInBufSize(4096);
  driver_.SetOutBufSize(4096);
  driver_.SetPort(3);
  driver_.SetPortName("/dev/null");
  // While open, size and port setters are ignored: the sizes stay at 1024 and the default output
  // 2048, and the name stays the pseudo-terminal's.
  EXPECT_EQ(driver_.InBufSize(), 1024u);
  EXPECT_EQ(driver_.OutBufSize(), 2048u);
  EXPECT_EQ(driver_.PortName(), pty_.SlavePath());
  // With nothing waiting, OutputFree equals the whole output queue.
  EXPECT_EQ(driver_.OutputFree(), 2048);
}

TEST(SerialDevicePathTest, WindowsPortNamesMapToTheFirstSixteenSerialPorts) {
  struct {
    const char* name;
    const char* path;
  } const cases[] = {
      {"\\\\.\\COM1", "/dev/ttyS0"},        {"\\\\.\\COM16", "/dev/ttyS15"},
      {"\\\\.\\com3", "/dev/ttyS2"},        {"\\\\.\\COM17", "\\\\.\\COM17"},
      {"\\\\.\\COM0", "\\\\.\\COM0"},       {"\\\\.\\COM01", "\\\\.\\COM01"},
      {"\\\\.\\COM", "\\\\.\\COM"},         {"\\\\.\\COM1x", "\\\\.\\COM1x"},
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},     {"COM1", "COM1"},
  };
  for (const auto& c : cases) EXPECT_EQ(SerialDevicePath(c.name), c.path) << c.name;
}

TEST(CommPortDriverExSettingsTest, SettingsTextRoundTripsAndShortTextsLoadTheFixedDefaults) {
  TestApp();
  // Nine fields: device, baud, five numeric line settings, then two flags written as 0 or -1.
  const std::string defaults = "\\\\.\\COM1,9600,3,0,0,0,0,-1,0";
  // Fewer than nine fields load the fixed defaults whole and extra fields are dropped; spaces
  // round fields are trimmed; quoted fields keep their quotes, with inner quotes doubled;
  // True/False in any case and nonzero numbers are read as flags; unreadable values take the field
  // default; out-of-range numbers are clamped, -3 to 0 and 7 to 2 or 1.
  struct {
    const char* text;
    const char* loaded;
  } const cases[] = {
      {"", defaults.c_str()},
      {"/dev/ttyUSB1,1200,2,1,2,2,1,0", defaults.c_str()},
      {"/dev/ttyUSB1,1200,2,1,2,2,1,0,-1", "/dev/ttyUSB1,1200,2,1,2,2,1,0,-1"},
      {"/dev/ttyUSB1,1200,2,1,2,2,1,0,-1,extra", "/dev/ttyUSB1,1200,2,1,2,2,1,0,-1"},
      {" \"/dev/my port\" , 4800 ,1,2,1,1,0,False,True", "\"/dev/my port\",4800,1,2,1,1,0,0,-1"},
      {"\"a,\"\"b\"\"\",300,3,0,0,0,0,TRUE,5", "\"a,\"\"b\"\"\",300,3,0,0,0,0,-1,-1"},
      {"p,fast,x,y,z,w,v,maybe,perhaps", "p,9600,3,0,0,0,0,-1,0"},
      {"p,0,9,-3,7,7,7,0,0", "p,9600,3,0,2,2,1,0,0"},
  };
  for (const auto& c : cases) {
    TCommPortDriverEx driver;
    driver.LoadSettingsText(c.text);
    EXPECT_EQ(driver.SettingsText(), c.loaded) << c.text;
    TCommPortDriverEx again;
    // Loading the saved text again gives the same text, so a save after a load changes nothing.
    again.LoadSettingsText(driver.SettingsText());
    EXPECT_EQ(again.SettingsText(), c.loaded) << c.text;
  }

  TCommPortDriverEx driver;
  driver.LoadSettingsText("");
  // The fixed defaults differ from a new driver's: \\.\COM1 rather than \\.\COM2, line check on,
  // DTR at open off.
  EXPECT_EQ(driver.PortName(), "\\\\.\\COM1");
  EXPECT_FALSE(driver.EnableDTROnOpen());
  EXPECT_TRUE(driver.CheckLineStatus());
  EXPECT_EQ(driver.HwFlow(), 0);
  driver.LoadSettingsText("/dev/ttyACM0,115200,3,0,0,2,0,0,-1");
  EXPECT_EQ(driver.PortName(), "/dev/ttyACM0");
  EXPECT_EQ(driver.BaudRateValue(), 115200u);
  EXPECT_EQ(driver.HwFlow(), 2);
  // The eighth field sets CheckLineStatus and the ninth EnableDTROnOpen: 0 then -1 turns the check
  // off and DTR on.
  EXPECT_TRUE(driver.EnableDTROnOpen());
  EXPECT_FALSE(driver.CheckLineStatus());
}

}  // namespace
}  // namespace calls
