// The installed headless program blocks an exhausted extension on the PBX: a
// PBX on loopback TCP sends priced calls, a modem played on a pseudo-terminal
// answers the dialled feature codes; the program is stopped with a command
// queued and dials it after the next start.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "calls/CallString.h"
#include "common/Clock.h"
#include "common/ExecExtern.h"
#include "db/Database.h"
#include "db/EmbeddedEngine.h"
#include "tests/calls/PseudoTerminal.h"
#include "tests/support/InstalledProgram.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ConnectWithin;
using testsupport::FreePort;
using testsupport::ReadFile;
using testsupport::WaitUntil;

// The modem on the master end of a pseudo-terminal, in a thread of its own:
// "OK" to every line, "BUSY" to dial lines unless told to stay silent.
class TModem {
 public:
  // The thread starts in the constructor body, after all members are built, because Run uses pty_,
  // master_, stop_ and dialled_.
  TModem() { thread_ = std::thread([this] { Run(); }); }
  // Setting stop_ ends Run's loop. join waits for Run to return before the members it uses are
  // destroyed.
  ~TModem() {
    stop_ = true;
    thread_.join();
  }
  const std::string& SlavePath() const { return pty_.SlavePath(); }
  // Returns a copy taken under the mutex, so the test can read it while Run appends.
  std::vector<std::string> Dialled() const {
    std::lock_guard lock(mutex_);
    return dialled_;
  }
  // When true, dial lines get no reply, so the program keeps waiting for an answer to the dial.
  std::atomic<bool> silentDial{false};

 private:
  // Collects bytes until a CRLF-terminated line is complete and answers it. A partial line stays
  // in pending until the next read.
  void Run() {
    std::string pending;
    while (!stop_) {
      char buffer[256];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) {
        std::this_thread::sleep_for(10ms);  // nothing yet, or the port is closed
        continue;
      }
      pending.append(buffer, static_cast<size_t>(n));
      for (size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 2);
        std::string answer = "OK\r\n";
        // rfind at position 0 tests for the "atdt" prefix, and the rest of the line is recorded:
        // "atdt*4,1,105" records "*4,1,105".
        if (line.rfind("atdt", 0) == 0) {
          std::lock_guard lock(mutex_);
          dialled_.push_back(line.substr(4));
          answer = silentDial ? "" : "BUSY\r\n";
        }
        // A failed write is ignored and the next line is still answered.
        if (!answer.empty() && ::write(master_, answer.data(), answer.size()) < 0) continue;
      }
    }
  }

  calls::testing::TPseudoTerminal pty_;
  // Members are initialized in declaration order, so pty_ exists before master_ is taken from it.
  const int master_ = pty_.Master();
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> dialled_;
  std::thread thread_;
};

class BlockingEndToEndTest : public ::testing::Test {
 protected:
  // Each test installs the program into a fresh folder, and the install output is shown if the
  // install fails.
  void SetUp() override {
    char pattern[] = "/tmp/dialtrove-blocking-XXXXXX";
    home_ = ::mkdtemp(pattern);
    std::string output;
    ASSERT_EQ(testsupport::InstallProgram(home_, &output), 0) << output;
  }
  // pid_ is -1 after a Stop, and the folder is removed with the program's logs and data.
  void TearDown() override {
    testsupport::KillProgram(pid_);
    fs::remove_all(home_);
  }

  std::string Tool(const std::vector<std::string>& args) {
    std::string output;
    EXPECT_EQ(testsupport::RunInstalledTool(home_, args, &output), 0) << output;
    return output;
  }
  // Writes into DIALTROVE.FDB.NEW, not into DIALTROVE.FDB.
  void Setting(const std::string& section, const std::string& key, const std::string& value) {
    Tool({"setting", "--db", NewDatabase().string(), section, key, value});
  }

  pid_t Start() { return testsupport::StartHeadless(home_); }
  // Stops the program within 60 s and clears pid_, so TearDown does not act on it again.
  int Stop() {
    const int status = testsupport::StopProgram(pid_, 60s);
    pid_ = -1;
    return status;
  }
  std::string CommandsLog() const { return ReadFile(home_ / "logs" / "commands.log"); }

  fs::path NewDatabase() const { return home_ / "data" / "DIALTROVE.FDB.NEW"; }
  fs::path Database() const { return home_ / "data" / "DIALTROVE.FDB"; }

  fs::path home_;
  pid_t pid_ = -1;
};

TEST_F(BlockingEndToEndTest, ExhaustedExtensionIsBlockedUnblockedAndQueuedAcrossRestart) {
  TModem modem;
  const int port = FreePort();
  // The program listens as server on the loopback port, blocks extensions, and dials through the
  // slave end of the pseudo-terminal; queue_halted 0 lets queued commands be dialled.
  Setting("Receiver", "socket_active", "1");
  Setting("Receiver", "app_is_server", "1");
  Setting("Receiver", "socket_info", "127.0.0.1:" + std::to_string(port));
  Setting("ChargeAndBlock", "extension_blocking", "1");
  Setting("Modem", "queue_halted", "0");
  Setting("Modem", "terminal", modem.SlavePath() + ",9600,3,0,0,0,0,0,-1");
  Setting("Modem", "answer_timeout", "30000");
  // Extension 105 may spend 5 per minute; every call costs 2.
  const double resetSeconds = 60;
  {
    // The rows are written directly into the new database before the first start.
    db::PrepareEmbeddedEngine();
    db::TDatabase database({NewDatabase().string(), "DIALTROVE", ""});
    db::TTransaction tr(database, db::kReadCommitted);
    db::ExecuteImmediate(tr, "insert into GROUPS (NAME) values ('Office')");
    db::TStatement extension(tr,
                             "insert into EXTENSION (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, "
                             "RESET_INTERVAL, LAST_RESET) values ('105', 'Front desk', 'Office', 5, 5, :I, :L)");
    // RESET_INTERVAL is in days: 60 / 86400 is one minute. LAST_RESET is now, so the reset comes
    // about a minute into the test.
    extension.Set("I", resetSeconds / 86400).Set("L", common::Now());
    extension.Execute();
    db::TStatement script(tr, "update SCRIPT set TEXT = :TEXT");
    // Charges 2 per call, so after three calls 6 has been charged against a limit of 5; lines end
    // in CRLF.
    script.Set("TEXT", "if\r\nthen\r\n  rawcharge = 2;\r\nendif\r\n");
    script.Execute();
    tr.Commit();
  }

  calls::TCallString schema;
  ASSERT_TRUE(schema.LoadSchema(calls::kDefaultCallStringSchema));
  // Renders three calls in the default schema, one minute apart from minute first of the day (i /
  // 1440.0 days). Each lasts 60 s and has its own number.
  auto threeCalls = [&](int first) {
    std::string stream;
    for (int i = first; i < first + 3; ++i) {
      calls::TCallData call;
      call.DateTime = *common::EncodeDate(2026, 11, 3) + i / 1440.0;
      call.Duration = 60;
      call.Phone = "08" + std::to_string(10000000 + i);
      call.Extension = "105";
      call.CallType = "1";
      stream += schema.Render(call);
    }
    return stream;
  };

  pid_ = Start();
  int fd = ConnectWithin(port, 60s);
  ASSERT_GE(fd, 0) << ReadFile(home_ / "stderr.txt");
  const std::string first = threeCalls(0);
  // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE in the test, and the whole batch must go
  // out in one send.
  ASSERT_EQ(::send(fd, first.data(), first.size(), MSG_NOSIGNAL), static_cast<ssize_t>(first.size()));

  // Exactly one block, dialled with the default template.
  ASSERT_TRUE(WaitUntil([&] { return modem.Dialled().size() >= 1; }, 60s)) << ReadFile(home_ / "stderr.txt");
  // Block and unblock are both dialled as "*4,1,105"; only commands.log tells which one was meant.
  EXPECT_EQ(modem.Dialled()[0], "*4,1,105");
  // After the reset interval the unblock follows.
  ASSERT_TRUE(WaitUntil([&] { return modem.Dialled().size() >= 2; }, 120s)) << CommandsLog();
  EXPECT_EQ(modem.Dialled()[1], "*4,1,105");
  std::string log = CommandsLog();
  const size_t block = log.find("Queued command Block extension 105 (Front desk from \"Office\" group).");
  const size_t unblock = log.find("Queued command Unblock extension 105 (Front desk from \"Office\" group).");
  ASSERT_NE(block, std::string::npos) << log;
  ASSERT_NE(unblock, std::string::npos) << log;
  EXPECT_LT(block, unblock);
  // No second block line appears anywhere after the first.
  EXPECT_EQ(log.find("Queued command Block extension 105", block + 1), std::string::npos) << log;

  // Exhausted again; the modem stays silent, so the block is still queued when the program stops.
  modem.silentDial = true;
  const std::string second = threeCalls(10);
  ASSERT_EQ(::send(fd, second.data(), second.size(), MSG_NOSIGNAL), static_cast<ssize_t>(second.size()));
  // The third dial is the new block, which gets no reply.
  ASSERT_TRUE(WaitUntil([&] { return modem.Dialled().size() >= 3; }, 60s)) << CommandsLog();
  ::close(fd);
  EXPECT_EQ(Stop(), 0) << ReadFile(home_ / "stderr.txt");
  // The queue tool reads the database of the stopped program. The first tab-separated field of the
  // stored command must be "a105".
  const std::string stored = Tool({"queue", "--db", Database().string()});
  EXPECT_EQ(stored.substr(0, stored.find('\t')), "a105") << stored;
  EXPECT_NE(stored.find("Block extension 105 (Front desk from \"Office\" group)"), std::string::npos) << stored;

  modem.silentDial = false;
  // On the next start the stored block is loaded and dialled again, and this time the modem
  // answers.
  pid_ = Start();
  ASSERT_TRUE(WaitUntil([&] { return modem.Dialled().size() >= 4; }, 60s)) << CommandsLog();
  EXPECT_EQ(modem.Dialled()[3], "*4,1,105");
  // The last success line must come after the last "Command queue loaded.", so it belongs to this
  // start.
  ASSERT_TRUE(WaitUntil([&] { return CommandsLog().rfind("Command completed successfully") > CommandsLog().rfind("Command queue loaded."); }, 30s));
  EXPECT_EQ(Stop(), 0);
}

}  // namespace
