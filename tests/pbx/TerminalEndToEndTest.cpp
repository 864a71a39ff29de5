// The installed headless program blocks an exhausted PIN code through the
// Siemens terminal: a PBX on loopback TCP sends priced calls, the service
// menu (also on loopback TCP) is walked and the code's list entry emptied,
// exactly once.
#include <arpa/inet.h>
#include <fcntl.h>
#include <stdlib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "app/InstallConfig.h"
#include "calls/CallString.h"
#include "common/Clock.h"
#include "common/ExecExtern.h"
#include "db/Database.h"
#include "db/EmbeddedEngine.h"
#include "tests/pbx/SiemensMenu.h"
#include "tests/calls/PseudoTerminal.h"
#include "tests/support/InstalledProgram.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::FreePort;
using testsupport::ReadFile;

// The simulated menu answers through Qt events, so every wait keeps them flowing.
void PumpEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); }
// Waits for the condition, pumping Qt events between checks, for at most the given time.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds limit) {
  return testsupport::WaitUntil(condition, limit, PumpEvents);
}
// Connects to the loopback port, retrying while events are pumped; a negative result means no
// connection within the limit.
int ConnectWithin(int port, std::chrono::seconds limit) { return testsupport::ConnectWithin(port, limit, PumpEvents); }

// A Definity administration port on the master end of a pseudo-terminal, in
// a thread of its own. It repeats its login prompt while nobody is logged in
// (the program purges what arrived before it opened the port).
class TDefinityPort {
 public:
  // The thread starts here and reads pty_, master_ and the other members, so thread_ must stay the
  // last member declared.
  TDefinityPort() { thread_ = std::thread([this] { Run(); }); }
  // Run checks stop_ on every pass, so the join returns within one read or sleep.
  ~TDefinityPort() {
    stop_ = true;
    thread_.join();
  }
  // The slave end is what the program under test opens as its serial terminal.
  const std::string& SlavePath() const { return pty_.SlavePath(); }
  // Unknown codes are inserted into the map with COR 0 by operator[].
  int Cor(const std::string& code) {
    std::lock_guard lock(mutex_);
    return cors_[code];
  }
  void SetCor(const std::string& code, int cor) {
    std::lock_guard lock(mutex_);
    cors_[code] = cor;
  }
  // Atomic, so it is read without the mutex while the port thread counts.
  int Changes() const { return changes_; }

 private:
  void Send(const std::string& text) {
    // A failed write is dropped; partial writes are not retried.
    if (::write(master_, text.data(), text.size()) < 0) return;
  }
  // State 0 waits for the login name, 1 for the password, 2 for the terminal type, 3 collects
  // command blocks ended by a "t" line.
  void Run() {
    std::string pending;
    std::vector<std::string> block;
    int state = 0;
    auto lastPrompt = std::chrono::steady_clock::now();
    while (!stop_) {
      char buffer[256];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) {
        // While nobody is logged in and the line is quiet, the login prompt is re-sent every 300
        // ms.
        if (state == 0 && std::chrono::steady_clock::now() - lastPrompt > 300ms) {
          Send("\r\nLogin: ");
          lastPrompt = std::chrono::steady_clock::now();
        }
        std::this_thread::sleep_for(10ms);
        continue;
      }
      pending.append(buffer, static_cast<size_t>(n));
      // Complete CRLF lines are handled in order; a partial line waits in pending for the next
      // read.
      for (size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 2);
        if (state == 0) {
          // Until the program sets the line raw, the pty echoes the prompts
          // back into what this end reads: only the line's end counts.
          const bool name = line.size() >= 6 && line.compare(line.size() - 6, 6, "dadmin") == 0;
          // For example, an echoed "Login: dadmin" ends in "dadmin" and is taken as the name.
          if (name) Send("\r\nPassword: ");
          state = name ? 1 : 0;
        } else if (state == 1) {
          // Any wrong password returns to the login prompt.
          Send(line == "s3cret" ? "\r\nTerminal Type (513, 715, 4410, 4425, VT220): [513] " : "\r\nLogin: ");
          state = line == "s3cret" ? 2 : 0;
        } else if (state == 2) {
          // Any terminal type is accepted and answered with a "t" line.
          Send("\r\nt\r\n");
          state = 3;
        } else if (line != "t") {
          block.push_back(line);
        } else {
          const std::string first = block.empty() ? std::string() : block.front();
          // cors_ is shared with Cor and SetCor on the test thread.
          std::lock_guard lock(mutex_);
          if (first == "clogoff") {
            state = 0;
            Send("\r\nLogin: ");
            lastPrompt = std::chrono::steady_clock::now();
          } else if (first == "clist authorization-code") {
            // The list page is a header line, then "d", code, tab and COR for each code in map
            // order, then a closing "t".
            std::string page = "f0001ff00\t0002ff00\r\n";
            for (const auto& [code, cor] : cors_) page += "d" + code + "\t" + std::to_string(cor) + "\r\n";
            Send(page + "t\r\n");
          } else if (first.rfind("cchange authorization-code ", 0) == 0 && block.size() == 5 &&
                     cors_.count(first.substr(27))) {
            // The new COR is the fifth line without its first character, e.g. "d1" gives 1; each
            // accepted change adds one to changes_.
            cors_[first.substr(27)] = std::stoi(block[4].substr(1));
            ++changes_;
            Send("t\r\n");
          } else {
            Send("e1 0000 Invalid command\r\n");
          }
          // Every block is emptied after its "t", whatever the answer.
          block.clear();
        }
      }
    }
  }

  calls::testing::TPseudoTerminal pty_;
  // Taken from pty_, which is declared and so built before it.
  const int master_ = pty_.Master();
  std::atomic<bool> stop_{false};
  // Written by the port thread and read by the test thread.
  std::atomic<int> changes_{0};
  std::mutex mutex_;
  std::map<std::string, int> cors_;
  std::thread thread_;
};

class TerminalEndToEndTest : public ::testing::Test {
 protected:
  // One QCoreApplication serves the whole process; argc and argv are static because it keeps
  // referring to them.
  void SetUp() override {
    static int argc = 1;
    static char name[] = "dialtrove-test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/dialtrove-terminal-XXXXXX";
    home_ = ::mkdtemp(pattern);
    std::string output;
    ASSERT_EQ(testsupport::InstallProgram(home_, &output), 0) << output;
    // The installation file as the first start makes it: the tool seals the
    // terminals' passwords with its key.
    app::LoadInstallConfig(home_ / "dialtrove.conf");
  }
  // Stop sets pid_ to -1 first, so a test that stopped the program cleanly passes -1 here.
  void TearDown() override {
    testsupport::KillProgram(pid_);
    fs::remove_all(home_);
  }
  // Each setting is written by the installed tool into the new database file that the program
  // takes over at its first start.
  void Setting(const std::string& section, const std::string& key, const std::string& value) {
    std::string output;
    EXPECT_EQ(testsupport::RunInstalledTool(home_, {"setting", "--db", NewDatabase().string(), section, key, value},
                                            &output),
              0)
        << output;
  }
  pid_t Start() { return testsupport::StartHeadless(home_); }
  // Waits up to 60 s for the program to exit, pumping events, and returns its exit status; the
  // tests expect 0.
  int Stop() {
    const int status = testsupport::StopProgram(pid_, 60s, PumpEvents);
    pid_ = -1;
    return status;
  }
  std::string CommandsLog() const { return ReadFile(home_ / "logs" / "commands.log"); }
  fs::path NewDatabase() const { return home_ / "data" / "DIALTROVE.FDB.NEW"; }

  fs::path home_;
  pid_t pid_ = -1;

  // PIN code 1234 with 5 to spend and a tariff of 2 per call; the script
  // and the code go into the new database before the first start.
  void PrepareDatabase() {
    db::PrepareEmbeddedEngine();
    db::TDatabase database({NewDatabase().string(), "DIALTROVE", ""});
    db::TTransaction tr(database, db::kReadCommitted);
    db::ExecuteImmediate(tr, "insert into GROUPS (NAME) values ('Office')");
    db::TStatement code(tr,
                        "insert into PIN_CODE (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, "
                        "LAST_RESET) values ('1234', 'Ann', 'Office', 5, 5, 30, :L)");
    code.Set("L", common::Now());
    code.Execute();
    db::TStatement script(tr, "update SCRIPT set TEXT = :TEXT");
    // Each call costs 2, so MONEY_LEFT goes 5, 3, 1, -1 and the third call exhausts the code.
    script.Set("TEXT", "if\r\nthen\r\n  rawcharge = 2;\r\nendif\r\n");
    script.Execute();
    tr.Commit();
  }
  // Three calls with PIN code 1234: the third exhausts it.
  static std::string ThreeCalls() {
    calls::TCallString schema;
    EXPECT_TRUE(schema.LoadSchema(calls::kDefaultCallStringSchema));
    std::string stream;
    for (int i = 0; i < 3; ++i) {
      calls::TCallData call;
      // 1/1440 of a day is one minute, so the three calls are a minute apart.
      call.DateTime = *common::EncodeDate(2026, 11, 3) + i / 1440.0;
      call.Duration = 60;
      // Distinct numbers: 0810000000, 0810000001 and 0810000002.
      call.Phone = "08" + std::to_string(10000000 + i);
      call.Extension = "105";
      call.PinCode = "1234";
      call.CallType = "1";
      stream += schema.Render(call);
    }
    return stream;
  }
};

// The serial driver blocks the code by lowering its COR from 3 to 1 on the administration port.
TEST_F(TerminalEndToEndTest, ExhaustedPinCodeIsBlockedThroughTheDefinityCorOnce) {
  TDefinityPort port;
  port.SetCor("1234", 3);
  const int pbx = FreePort();
  // The program listens on the port and the test connects to it as the PBX.
  Setting("Receiver", "socket_active", "1");
  Setting("Receiver", "app_is_server", "1");
  Setting("Receiver", "socket_info", "127.0.0.1:" + std::to_string(pbx));
  Setting("ChargeAndBlock", "code_blocking", "1");
  // Type 0 goes with the serial terminal section set below; the menu test pairs type 1 with the
  // TCP section.
  Setting("ChargeAndBlock", "pbx_type", "0");
  Setting("DefinitySerialTerminal", "queue_halted", "0");
  // The slave path followed by the same serial parameters as the rig's.
  Setting("DefinitySerialTerminal", "terminal", port.SlavePath() + ",9600,3,0,0,0,0,0,-1");
  // Given in plain text; the commands log must not contain it afterwards.
  Setting("DefinitySerialTerminal", "login_pass", "s3cret");
  Setting("DefinitySerialTerminal", "connect_delay", "800");
  Setting("DefinitySerialTerminal", "login_delay", "300");
  Setting("DefinitySerialTerminal", "command_delay", "300");
  PrepareDatabase();
  const std::string stream = ThreeCalls();

  pid_ = Start();
  const int fd = ConnectWithin(pbx, 60s);
  ASSERT_GE(fd, 0) << ReadFile(home_ / "stderr.txt");
  // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
  ASSERT_EQ(::send(fd, stream.data(), stream.size(), MSG_NOSIGNAL), static_cast<ssize_t>(stream.size()));
  ASSERT_TRUE(WaitUntil([&] { return port.Cor("1234") == 1; }, 90s)) << CommandsLog();
  // Never true, so this waits the full 5 s with events pumped, giving a repeated change time to
  // arrive before counting.
  WaitUntil([] { return false; }, 5s);
  ::close(fd);
  EXPECT_EQ(Stop(), 0) << ReadFile(home_ / "stderr.txt");
  // Exactly one change shows the block was sent once.
  EXPECT_EQ(port.Changes(), 1) << CommandsLog();
  EXPECT_EQ(CommandsLog().find("s3cret"), std::string::npos);
}

// The menu runs in the test process on Qt events, which only WaitUntil and ConnectWithin pump.
TEST_F(TerminalEndToEndTest, ExhaustedPinCodeIsBlockedOnTheSiemensMenuOnce) {
  pbx::test::TSiemensMenu menu;
  // 1234 sits in list 0 and list 1 is empty, so blocking must blank list 0.
  menu.lists = {{0, "1234"}, {1, "-"}};
  const int port = FreePort();
  Setting("Receiver", "socket_active", "1");
  Setting("Receiver", "app_is_server", "1");
  Setting("Receiver", "socket_info", "127.0.0.1:" + std::to_string(port));
  Setting("ChargeAndBlock", "code_blocking", "1");
  Setting("ChargeAndBlock", "pbx_type", "1");
  Setting("SiemensTcpTerminal", "queue_halted", "0");
  Setting("SiemensTcpTerminal", "terminal", "127.0.0.1:" + std::to_string(menu.Port()));
  Setting("SiemensTcpTerminal", "login_pass", "s3cret");  // as an older version stored it
  Setting("SiemensTcpTerminal", "max_list_number", "1");
  Setting("SiemensTcpTerminal", "login_delay", "200");
  Setting("SiemensTcpTerminal", "command_delay", "200");
  Setting("SiemensTcpTerminal", "iteration_delay", "200");
  {
    db::PrepareEmbeddedEngine();
    db::TDatabase database({NewDatabase().string(), "DIALTROVE", ""});
    db::TTransaction tr(database, db::kReadCommitted);
    db::ExecuteImmediate(tr, "insert into GROUPS (NAME) values ('Office')");
    db::TStatement code(tr,
                        "insert into PIN_CODE (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, "
                        "LAST_RESET) values ('1234', 'Ann', 'Office', 5, 5, 30, :L)");
    code.Set("L", common::Now());
    code.Execute();
    db::TStatement script(tr, "update SCRIPT set TEXT = :TEXT");
    script.Set("TEXT", "if\r\nthen\r\n  rawcharge = 2;\r\nendif\r\n");
    script.Execute();
    tr.Commit();
  }
  calls::TCallString schema;
  ASSERT_TRUE(schema.LoadSchema(calls::kDefaultCallStringSchema));
  std::string stream;
  for (int i = 0; i < 3; ++i) {  // the third call exhausts the code
    calls::TCallData call;
    call.DateTime = *common::EncodeDate(2026, 11, 3) + i / 1440.0;
    call.Duration = 60;
    call.Phone = "08" + std::to_string(10000000 + i);
    call.Extension = "105";
    call.PinCode = "1234";
    call.CallType = "1";
    stream += schema.Render(call);
  }

  pid_ = Start();
  const int fd = ConnectWithin(port, 60s);
  ASSERT_GE(fd, 0) << ReadFile(home_ / "stderr.txt");
  ASSERT_EQ(::send(fd, stream.data(), stream.size(), MSG_NOSIGNAL), static_cast<ssize_t>(stream.size()));
  // "-" is how the menu shows list 0 after its entry was sent empty.
  ASSERT_TRUE(WaitUntil([&] { return menu.lists[0] == "-"; }, 90s)) << CommandsLog();
  // Let any second attempt show itself before counting.
  WaitUntil([] { return false; }, 5s);
  ::close(fd);
  EXPECT_EQ(Stop(), 0) << ReadFile(home_ / "stderr.txt");
  // One "*\r\n" means the entry was blanked only once.
  EXPECT_EQ(std::count(menu.received.begin(), menu.received.end(), "*\r\n"), 1) << CommandsLog();
  const std::string log = CommandsLog();
  EXPECT_NE(log.find("Command completed successfully"), std::string::npos) << log;
  EXPECT_EQ(log.find("s3cret"), std::string::npos);
  EXPECT_EQ(ReadFile(home_ / "logs" / "errors.log").find("s3cret"), std::string::npos);
}

}  // namespace
