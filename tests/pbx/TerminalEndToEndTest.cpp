// The installed headless program blocks an exhausted PIN code through the
// Siemens terminal: a PBX on loopback TCP sends priced calls, the service
// menu (also on loopback TCP) is walked and the code's list entry emptied,
// exactly once.
#include <arpa/inet.h>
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
#include <thread>

#include "calls/CallString.h"
#include "common/Clock.h"
#include "common/ExecExtern.h"
#include "db/Database.h"
#include "db/EmbeddedEngine.h"
#include "tests/pbx/SiemensMenu.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Lets the simulated menu answer while waiting.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

int ConnectWithin(int port, std::chrono::seconds limit) {
  int connected = -1;
  WaitUntil(
      [&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
          connected = fd;
          return true;
        }
        ::close(fd);
        std::this_thread::sleep_for(90ms);
        return false;
      },
      limit);
  return connected;
}

class TerminalEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "dialtrove-test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    char pattern[] = "/tmp/dialtrove-terminal-XXXXXX";
    home_ = ::mkdtemp(pattern);
    std::string output;
    common::TRunOptions options;
    options.output = &output;
    options.errors = &output;
    ASSERT_EQ(common::RunAndWait({DT_CMAKE_COMMAND, "--install", DT_BUILD_DIR, "--prefix", home_.string()}, options),
              0)
        << output;
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    fs::remove_all(home_);
  }
  void Setting(const std::string& section, const std::string& key, const std::string& value) {
    std::string output;
    common::TRunOptions options;
    options.output = &output;
    EXPECT_EQ(common::RunAndWait({(home_ / "dialtrove-tool").string(), "setting", "--db", NewDatabase().string(),
                                  section, key, value},
                                 options),
              0)
        << output;
  }
  pid_t Start() {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const std::string err = (home_ / "stderr.txt").string();
      std::freopen(err.c_str(), "a", stderr);
      const std::string program = (home_ / "dialtrove").string();
      ::execl(program.c_str(), program.c_str(), "--headless", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  }
  int Stop() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    const bool ended = WaitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, 60s);
    pid_ = -1;
    if (!ended) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string CommandsLog() const { return ReadFile(home_ / "logs" / "commands.log"); }
  fs::path NewDatabase() const { return home_ / "data" / "DIALTROVE.FDB.NEW"; }

  fs::path home_;
  pid_t pid_ = -1;
};

TEST_F(TerminalEndToEndTest, ExhaustedPinCodeIsBlockedOnTheSiemensMenuOnce) {
  pbx::test::TSiemensMenu menu;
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
  ASSERT_TRUE(WaitUntil([&] { return menu.lists[0] == "-"; }, 90s)) << CommandsLog();
  // Let any second attempt show itself before counting.
  WaitUntil([] { return false; }, 5s);
  ::close(fd);
  EXPECT_EQ(Stop(), 0) << ReadFile(home_ / "stderr.txt");
  EXPECT_EQ(std::count(menu.received.begin(), menu.received.end(), "*\r\n"), 1) << CommandsLog();
  const std::string log = CommandsLog();
  EXPECT_NE(log.find("Command completed successfully"), std::string::npos) << log;
  EXPECT_EQ(log.find("s3cret"), std::string::npos);
  EXPECT_EQ(ReadFile(home_ / "logs" / "errors.log").find("s3cret"), std::string::npos);
}

}  // namespace
