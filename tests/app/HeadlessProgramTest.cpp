// The real dialtrove program, installed into a fresh folder and run headless:
// a PBX on loopback TCP sends calls, noise and clock stamps; SIGTERM stops it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "app/InstallConfig.h"
#include "calls/CallString.h"
#include "common/Clock.h"
#include "common/ExecExtern.h"
#include "db/Database.h"
#include "db/EmbeddedEngine.h"
#include "pbx/SecretBox.h"
#include "tests/support/InstalledProgram.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ConnectWithin;
using testsupport::FreePort;
using testsupport::ReadFile;

// One installation per test, copied from one made by "cmake --install".
class HeadlessProgramTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    installed_ = fs::temp_directory_path() / ("dialtrove-install-" + std::to_string(::getpid()));
    std::string output;
    const int code = testsupport::InstallProgram(installed_, &output);
    ASSERT_EQ(code, 0) << output;
  }
  static void TearDownTestSuite() { fs::remove_all(installed_); }

  void SetUp() override {
    ASSERT_TRUE(fs::exists(installed_ / "dialtrove"));
    char pattern[] = "/tmp/dialtrove-home-XXXXXX";
    home_ = ::mkdtemp(pattern);
    fs::copy(installed_, home_, fs::copy_options::recursive);
  }
  void TearDown() override {
    testsupport::KillProgram(pid_);
    fs::remove_all(home_);
  }

  // Writes one setting into the database the program will open.
  void Setting(const fs::path& database, const std::string& section, const std::string& key,
               const std::string& value) {
    std::string output;
    ASSERT_EQ(testsupport::RunInstalledTool(home_, {"setting", "--db", database.string(), section, key, value},
                                            &output),
              0)
        << output;
  }

  // Starts the program; its standard error goes to stderr.txt in the home.
  pid_t Start() { return testsupport::StartHeadless(home_); }

  // Exit status, or -1 when it has not ended within the limit.
  static int WaitFor(pid_t pid, std::chrono::seconds limit) { return testsupport::WaitForExit(pid, limit); }

  fs::path NewDatabase() const { return home_ / "data" / "DIALTROVE.FDB.NEW"; }

  static inline fs::path installed_;
  fs::path home_;
  pid_t pid_ = -1;
};

TEST_F(HeadlessProgramTest, CapturesEveryCallFromATcpPbxAndShutsDownOnSigterm) {
  const int port = FreePort();
  Setting(NewDatabase(), "Receiver", "socket_active", "1");
  Setting(NewDatabase(), "Receiver", "app_is_server", "1");
  Setting(NewDatabase(), "Receiver", "socket_info", "127.0.0.1:" + std::to_string(port));

  // 1,000 calls in the default format, with noise and clock stamps between them.
  calls::TCallString schema;
  ASSERT_TRUE(schema.LoadSchema(calls::kDefaultCallStringSchema));
  std::mt19937 random(20261216);
  std::string stream;
  std::string noise;
  int totalDuration = 0;
  const double day = *common::EncodeDate(2026, 11, 3);
  for (int i = 0; i < 1000; ++i) {
    calls::TCallData call;
    call.DateTime = day + (i * 60) / common::kSecondsPerDay;
    call.Duration = 1 + static_cast<int>(random() % 3000);
    call.Phone = "08" + std::to_string(10000000 + i);
    call.Extension = std::to_string(200 + i % 37);
    call.CallType = "1";
    totalDuration += *call.Duration / 6 * 6;  // the format keeps seconds in tens of six
    stream += schema.Render(call);
    if (i % 97 == 0) {
      const std::string garbage = "#noise " + std::to_string(i) + "#";
      noise += garbage;
      stream += garbage;
    }
    if (i % 250 == 0) stream += "08:05 17/03\r\n";
  }

  pid_ = Start();
  const int fd = ConnectWithin(port, 60s);
  ASSERT_GE(fd, 0) << ReadFile(home_ / "stderr.txt");
  for (size_t sent = 0; sent < stream.size();) {
    const size_t chunk = std::min<size_t>(1 + random() % 700, stream.size() - sent);
    ASSERT_EQ(::send(fd, stream.data() + sent, chunk, MSG_NOSIGNAL), static_cast<ssize_t>(chunk));
    sent += chunk;
  }

  // Every byte is in the day file before the program is stopped.
  fs::path dayFile;
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < end) {
    for (const auto& entry : fs::directory_iterator(home_ / "dump")) {
      if (entry.path().filename() != "invalid.txt") dayFile = entry.path();
    }
    if (!dayFile.empty() && fs::file_size(dayFile) >= stream.size()) break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_FALSE(dayFile.empty());
  // The day file is the stream as received, after the log writer's first line.
  const std::string received = ReadFile(dayFile);
  const size_t header = received.find("Log created\r\n");
  ASSERT_NE(header, std::string::npos);
  EXPECT_EQ(received.substr(header + 13), stream);

  ::kill(pid_, SIGTERM);
  EXPECT_EQ(WaitFor(pid_, 60s), 0) << ReadFile(home_ / "stderr.txt");
  pid_ = -1;
  ::close(fd);

  const std::string log = ReadFile(home_ / "logs" / "application.log");
  EXPECT_NE(log.find("Application starting... done"), std::string::npos) << log;
  EXPECT_NE(log.find("Application shutting down... done"), std::string::npos) << log;

  // The noise, one piece per pass, in "invalid.txt"; the stamps are not noise.
  const std::string invalid = ReadFile(home_ / "dump" / "invalid.txt");
  for (size_t at = 0; at < noise.size();) {
    const size_t next = noise.find('#', noise.find('#', at) + 1) + 1;
    const std::string piece = noise.substr(at, next - at);
    EXPECT_NE(invalid.find(piece), std::string::npos) << piece;
    at = next;
  }
  EXPECT_EQ(invalid.find("08:05 17/03"), std::string::npos);

  db::TDatabase database({(home_ / "data" / "DIALTROVE.FDB").string(), "DIALTROVE", ""});
  db::TTransaction tr(database, db::kReadCommitted);
  db::TStatement count(tr, "select count(*), sum(DURATION), count(distinct TEL_NUMBER) from CALL");
  count.Execute();
  ASSERT_TRUE(count.Fetch());
  EXPECT_EQ(db::AsInteger(count.Field(0)), 1000);
  EXPECT_EQ(db::AsInteger(count.Field(1)), totalDuration);
  EXPECT_EQ(db::AsInteger(count.Field(2)), 1000);
}

// The real program killed with SIGKILL at random moments while a PBX sends a
// long stream, and started again, several times. The PBX resumes after the
// last call line the day files hold (a PBX that knows what got through);
// what was received but not yet stored is finished at the next start. At the
// end every call is in CALL exactly once.
TEST_F(HeadlessProgramTest, EveryCallIsStoredOnceThroughKillsAndRestarts) {
  const int port = FreePort();
  Setting(NewDatabase(), "Receiver", "socket_active", "1");
  Setting(NewDatabase(), "Receiver", "app_is_server", "1");
  Setting(NewDatabase(), "Receiver", "socket_info", "127.0.0.1:" + std::to_string(port));

  constexpr int kCalls = 6000;
  calls::TCallString schema;
  ASSERT_TRUE(schema.LoadSchema(calls::kDefaultCallStringSchema));
  const double day = *common::EncodeDate(2026, 11, 4);
  std::vector<std::string> lines;
  for (int i = 0; i < kCalls; ++i) {
    calls::TCallData call;
    call.DateTime = day + (i * 20) / common::kSecondsPerDay;
    call.Duration = 60;
    call.Phone = "09" + std::to_string(10000000 + i);
    call.Extension = std::to_string(200 + i % 37);
    lines.push_back(schema.Render(call));
  }
  // The first call line that no day file holds yet.
  const auto nextToSend = [&] {
    std::string received;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(home_ / "dump")) {
      if (entry.path().filename() != "invalid.txt") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) received += ReadFile(file);
    int next = 0;
    for (size_t at = 0; next < kCalls; ++next) {
      const size_t found = received.find(lines[static_cast<size_t>(next)], at);
      if (found == std::string::npos) break;
      at = found + lines[static_cast<size_t>(next)].size();
    }
    return next;
  };

  std::mt19937 random(20261217);
  int kills = 0;
  int next = 0;
  for (int run = 0; run < 5; ++run) {
    pid_ = Start();
    // The first run dies at a random moment of its start-up, the others at a
    // random moment of the stream.
    int fd = run == 0 ? -1 : ConnectWithin(port, 60s);
    if (run > 0) {
      ASSERT_GE(fd, 0) << ReadFile(home_ / "stderr.txt");
    }
    const auto killAt =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(run == 0 ? random() % 1500 : 300 + random() % 1200);
    std::string rest;
    for (int i = next; i < kCalls; ++i) rest += lines[static_cast<size_t>(i)];
    size_t sent = 0;
    while (std::chrono::steady_clock::now() < killAt) {
      if (fd < 0) {
        fd = ConnectWithin(port, 0s);
        if (fd < 0) std::this_thread::sleep_for(20ms);
        continue;
      }
      if (sent == rest.size()) {
        std::this_thread::sleep_for(5ms);
        continue;
      }
      // About 50 KB a second: the stream outlasts the runs that are killed.
      const size_t chunk = std::min<size_t>(1 + random() % 200, rest.size() - sent);
      const ssize_t n = ::send(fd, rest.data() + sent, chunk, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) sent += static_cast<size_t>(n);
      std::this_thread::sleep_for(2ms);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    ++kills;
    if (fd >= 0) ::close(fd);
    next = nextToSend();
  }
  EXPECT_LT(next, kCalls) << "the stream ended before the last kill";

  // The last run gets the rest and is stopped as a service is.
  pid_ = Start();
  const int fd = ConnectWithin(port, 60s);
  ASSERT_GE(fd, 0) << ReadFile(home_ / "stderr.txt");
  std::string rest;
  for (int i = next; i < kCalls; ++i) rest += lines[static_cast<size_t>(i)];
  ASSERT_EQ(::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL), static_cast<ssize_t>(rest.size()));
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (nextToSend() < kCalls && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(100ms);
  ASSERT_EQ(nextToSend(), kCalls);
  ::kill(pid_, SIGTERM);
  EXPECT_EQ(WaitFor(pid_, 60s), 0) << ReadFile(home_ / "stderr.txt");
  pid_ = -1;
  ::close(fd);

  const std::string log = ReadFile(home_ / "logs" / "application.log");
  EXPECT_NE(log.find(" calls from the day files."), std::string::npos) << log << ReadFile(home_ / "logs" / "errors.log");
  db::TDatabase database({(home_ / "data" / "DIALTROVE.FDB").string(), "DIALTROVE", ""});
  db::TTransaction tr(database, db::kReadCommitted);
  db::TStatement count(tr, "select count(*), count(distinct TEL_NUMBER) from CALL");
  count.Execute();
  ASSERT_TRUE(count.Fetch());
  EXPECT_EQ(db::AsInteger(count.Field(0)), kCalls) << kills << " kills";
  EXPECT_EQ(db::AsInteger(count.Field(1)), kCalls);
}

// A PBX that reconnects after an outage sends its stored calls in one burst,
// as fast as the socket takes them: all of them reach CALL.
TEST_F(HeadlessProgramTest, ABurstOfTenThousandCallsIsStoredWhole) {
  const int port = FreePort();
  Setting(NewDatabase(), "Receiver", "socket_active", "1");
  Setting(NewDatabase(), "Receiver", "app_is_server", "1");
  Setting(NewDatabase(), "Receiver", "socket_info", "127.0.0.1:" + std::to_string(port));
  Setting(NewDatabase(), "Inserter", "max_record_count", "100");
  constexpr int kCalls = 10000;
  calls::TCallString schema;
  ASSERT_TRUE(schema.LoadSchema(calls::kDefaultCallStringSchema));
  const double day = *common::EncodeDate(2026, 11, 5);
  std::string stream;
  for (int i = 0; i < kCalls; ++i) {
    calls::TCallData call;
    call.DateTime = day + (i * 5) / common::kSecondsPerDay;
    call.Duration = 30;
    call.Phone = "07" + std::to_string(10000000 + i);
    call.Extension = std::to_string(300 + i % 20);
    stream += schema.Render(call);
  }
  pid_ = Start();
  const int fd = ConnectWithin(port, 60s);
  ASSERT_GE(fd, 0) << ReadFile(home_ / "stderr.txt");
  ASSERT_EQ(::send(fd, stream.data(), stream.size(), MSG_NOSIGNAL), static_cast<ssize_t>(stream.size()));
  ::shutdown(fd, SHUT_WR);
  // The program reads it all and then lets the connection go.
  timeval limit{90, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  char byte;
  const ssize_t got = ::recv(fd, &byte, 1, 0);
  EXPECT_TRUE(got == 0 || (got < 0 && errno == ECONNRESET)) << got << " " << errno;
  ::close(fd);
  ::kill(pid_, SIGTERM);
  EXPECT_EQ(WaitFor(pid_, 60s), 0) << ReadFile(home_ / "stderr.txt");
  pid_ = -1;
  EXPECT_EQ(ReadFile(home_ / "logs" / "errors.log").find("Unexpected condition"), std::string::npos)
      << ReadFile(home_ / "logs" / "errors.log");
  db::TDatabase database({(home_ / "data" / "DIALTROVE.FDB").string(), "DIALTROVE", ""});
  db::TTransaction tr(database, db::kReadCommitted);
  db::TStatement count(tr, "select count(*), count(distinct TEL_NUMBER) from CALL");
  count.Execute();
  ASSERT_TRUE(count.Fetch());
  EXPECT_EQ(db::AsInteger(count.Field(0)), kCalls);
  EXPECT_EQ(db::AsInteger(count.Field(1)), kCalls);
}

TEST_F(HeadlessProgramTest, SecondStartExitsAtOnceAndSaysSo) {
  pid_ = Start();
  // The first one holds the lock once its log says it is starting up.
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (ReadFile(home_ / "logs" / "application.log").find("done") == std::string::npos &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(100ms);
  }
  const pid_t second = Start();
  EXPECT_EQ(WaitFor(second, 30s), 0);
  EXPECT_NE(ReadFile(home_ / "logs" / "application.log").find("Dialtrove is already active. "),
            std::string::npos);
  EXPECT_EQ(WaitFor(pid_, 0s), -1);  // the first one still runs
}

// Asking for help prints the usage and starts nothing: no log, no lock, the
// new database left as it is, whatever form the switch takes.
TEST_F(HeadlessProgramTest, HelpPrintsTheUsageAndStartsNothing) {
  for (const char* form : {"--help", "-help", "/?", "-h"}) {
    SCOPED_TRACE(form);
    const fs::path out = home_ / "usage.txt";
    // A program that starts anyway counts down for 30 s and is stopped here.
    pid_ = ::fork();
    if (pid_ == 0) {
      std::freopen(out.c_str(), "w", stdout);
      const std::string program = (home_ / "dialtrove").string();
      ::execl(program.c_str(), program.c_str(), form, "-delay", "30", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    EXPECT_EQ(WaitFor(pid_, 20s), 0);
    testsupport::KillProgram(pid_);
    pid_ = -1;
    const std::string output = ReadFile(out);
    EXPECT_EQ(output.rfind("usage: dialtrove [--headless]", 0), 0u) << output;
    EXPECT_NE(output.find("--help          print this text and exit"), std::string::npos);
    EXPECT_FALSE(fs::exists(home_ / "logs" / "application.log"));
    EXPECT_TRUE(fs::exists(NewDatabase()));
    EXPECT_FALSE(fs::exists(home_ / "data" / "DIALTROVE.FDB"));
  }
}

TEST_F(HeadlessProgramTest, MissingDatabaseEndsWithoutAnEventLoop) {
  fs::remove(NewDatabase());
  pid_ = Start();
  EXPECT_EQ(WaitFor(pid_, 60s), 1);
  pid_ = -1;
  EXPECT_NE(ReadFile(home_ / "logs" / "errors.log").find("Database not found."), std::string::npos);
}

TEST_F(HeadlessProgramTest, UnknownDatabaseVersionIsReportedAndStartUpGoesOn) {
  // A table of our own makes the metadata checksum unknown to the update tool.
  {
    db::PrepareEmbeddedEngine();
    db::TDatabase database({NewDatabase().string(), "DIALTROVE", ""});
    db::TTransaction tr(database);
    db::ExecuteImmediate(tr, "create table LOCAL_NOTES (TEXT varchar(10))");
    tr.Commit();
  }
  pid_ = Start();
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (ReadFile(home_ / "logs" / "application.log").find("done") == std::string::npos &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_NE(ReadFile(home_ / "logs" / "errors.log").find("Unknown or corrupt database."),
            std::string::npos);
  EXPECT_EQ(WaitFor(pid_, 0s), -1);
  ::kill(pid_, SIGTERM);
  EXPECT_EQ(WaitFor(pid_, 60s), 0);
  pid_ = -1;
}

TEST_F(HeadlessProgramTest, WatchdogIsStartedAndToldThePid) {
  const fs::path guardian = home_ / "guardian";
  fs::create_directories(guardian);
  {
    std::ofstream script(guardian / "DialtroveGuardian");
    script << "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n";
  }
  fs::permissions(guardian / "DialtroveGuardian", fs::perms::owner_all);
  pid_ = Start();
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (ReadFile(home_ / "logs" / "application.log").find("done") == std::string::npos &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(100ms);
  }
  const std::string ini = ReadFile(guardian / "DialtroveGuardian.ini");
  EXPECT_NE(ini.find("[Application]"), std::string::npos) << ini;
  EXPECT_NE(ini.find("process_id=" + std::to_string(pid_)), std::string::npos) << ini;
  ::kill(pid_, SIGTERM);
  EXPECT_EQ(WaitFor(pid_, 60s), 0);
  pid_ = -1;
  EXPECT_TRUE(fs::exists(guardian / "started"));
  EXPECT_EQ(ReadFile(guardian / "DialtroveGuardian.ini").find("process_id"), std::string::npos);
}

constexpr uid_t kServiceUser = 65534;

// The installed program started as an unprivileged user, as the service runs it.
pid_t StartAsServiceUser(const fs::path& home) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const std::string err = (home / "stderr.txt").string();
    std::freopen(err.c_str(), "a", stderr);
    if (::setgid(kServiceUser) != 0 || ::setuid(kServiceUser) != 0) ::_exit(126);
    const std::string program = (home / "dialtrove").string();
    ::execl(program.c_str(), program.c_str(), "--headless", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// Whether another process of the program's own user may read its
// environment from /proc: not when the program is non-dumpable, which also
// keeps its memory out of core dumps and debuggers.
bool ReadableByItsOwnUser(pid_t pid) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(kServiceUser) != 0 || ::setuid(kServiceUser) != 0) ::_exit(3);
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/environ").c_str(), O_RDONLY);
    ::_exit(fd >= 0 ? 0 : errno == EACCES ? 1 : 4);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1)) << status;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string IniRow(const fs::path& database, const std::string& section, const std::string& key) {
  db::TDatabase connection({database.string(), "DIALTROVE", ""});
  db::TTransaction tr(connection, db::kReadCommitted);
  db::TStatement s(tr, "select INI_VALUE from INI where INI_SECTION = :S and INI_KEY = :K");
  s.Set("S", section).Set("K", key);
  s.Execute();
  std::string value = s.Fetch() ? db::AsString(s.Field(0)) : std::string();
  tr.Commit();
  connection.Close();
  return value;
}

TEST_F(HeadlessProgramTest, SecretsStaySealedAndTheRunningProgramKeepsItsMemoryAndFilesPrivate) {
  const app::TInstallConfig config = app::LoadInstallConfig(home_ / "dialtrove.conf");
  // A password set with the tool, and one stored in clear by an older version.
  Setting(NewDatabase(), "DefinitySerialTerminal", "login_pass", "t00l-set");
  EXPECT_EQ(IniRow(NewDatabase(), "DefinitySerialTerminal", "login_pass").find("t00l-set"), std::string::npos);
  {
    db::PrepareEmbeddedEngine();
    db::TDatabase database({NewDatabase().string(), "DIALTROVE", ""});
    db::TTransaction tr(database);
    db::ExecuteImmediate(tr, "insert into INI (INI_SECTION, INI_KEY, INI_VALUE) values ('SiemensTcpTerminal', 'login_pass', 'old-clear')");
    tr.Commit();
  }
  // The installation is the service user's, as tools/install-service makes it.
  for (const auto& entry : fs::recursive_directory_iterator(home_)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), kServiceUser, kServiceUser), 0) << entry.path();
  }
  ASSERT_EQ(::chown(home_.c_str(), kServiceUser, kServiceUser), 0);
  pid_ = StartAsServiceUser(home_);
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (ReadFile(home_ / "logs" / "application.log").find("done") == std::string::npos &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_EQ(WaitFor(pid_, 0s), -1) << ReadFile(home_ / "stderr.txt");
  EXPECT_FALSE(ReadableByItsOwnUser(pid_));
  struct stat info {};
  ASSERT_EQ(::stat((home_ / "logs" / "application.log").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  ::kill(pid_, SIGTERM);
  EXPECT_EQ(WaitFor(pid_, 60s), 0);
  pid_ = -1;

  const fs::path database = home_ / "data" / "DIALTROVE.FDB";
  const std::string definity = IniRow(database, "DefinitySerialTerminal", "login_pass");
  const std::string siemens = IniRow(database, "SiemensTcpTerminal", "login_pass");
  EXPECT_EQ(pbx::OpenSecret(definity, config.SettingsKey), std::optional<std::string>("t00l-set")) << definity;
  EXPECT_TRUE(pbx::IsSealed(siemens)) << siemens;
  EXPECT_EQ(pbx::OpenSecret(siemens, config.SettingsKey), std::optional<std::string>("old-clear"));
  EXPECT_EQ(ReadFile(home_ / "logs" / "errors.log").find("password could not be read"), std::string::npos);
}

}  // namespace
