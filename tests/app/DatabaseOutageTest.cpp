// The installed headless program receives a steady TCP stream while its
// database goes away and comes back: shut down with gfix, or on a disk that
// fills up. Every call must be stored once, without a restart, and nothing
// may go to "invalid.txt"; a stop during the outage leaves the rest to the
// next start.
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "calls/CallString.h"
#include "common/Clock.h"
#include "common/ExecExtern.h"
#include "db/Database.h"
#include "db/EmbeddedEngine.h"
#include "tests/support/InstalledProgram.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ReadFile;

// A PBX printing one call every 50 ms on its own thread; each call has its
// own number, so a call stored twice or lost shows in the counts.
class TSteadyPbx {
 public:
  // The schema is loaded before the thread starts, because Run renders every call with it.
  explicit TSteadyPbx(int port) : port_(port) {
    schema_.LoadSchema(calls::kDefaultCallStringSchema);
    thread_ = std::thread([this] { Run(); });
  }
  ~TSteadyPbx() { Stop(); }

  // Stops sending; returns how many calls went out whole.
  int Stop() {
    // Joins before closing fd_, because Run both sets fd_ and sends on it.
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return sent_.load();
  }
  int Sent() const { return sent_.load(); }
  // False until Run connects, and stays false if ConnectWithin gives up after 60 s.
  bool Connected() const { return connected_.load(); }

 private:
  void Run() {
    fd_ = testsupport::ConnectWithin(port_, 60s);
    connected_.store(fd_ >= 0);
    if (fd_ < 0) return;
    const double day = *common::EncodeDate(2026, 12, 1);
    while (!stop_.load()) {
      const int i = sent_.load();
      calls::TCallData call;
      // Call i is stamped i * 30 seconds after the start of the day.
      call.DateTime = day + (i * 30) / common::kSecondsPerDay;
      call.Duration = 60;
      // The number carries i, so count(distinct TEL_NUMBER) equals count(*) only when no call was
      // stored twice.
      call.Phone = "05" + std::to_string(10000000 + i);
      // Extensions cycle from 400 to 408.
      call.Extension = std::to_string(400 + i % 9);
      const std::string line = schema_.Render(call);
      // Flow control holds the sender back as a PBX is held: a blocking send.
      if (::send(fd_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) return;
      // Counted only after the whole line went out, so the total that Stop returns matches what
      // the program received.
      sent_.fetch_add(1);
      std::this_thread::sleep_for(50ms);
    }
  }

  int port_;
  calls::TCallString schema_;
  std::thread thread_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<bool> connected_{false};
  std::atomic<int> sent_{0};
};

class DatabaseOutageTest : public ::testing::Test {
 protected:
  // One installation for the whole suite; SetUp copies it for each test, so the install runs once.
  static void SetUpTestSuite() {
    db::PrepareEmbeddedEngine();  // gfix below shares the program's engine folder
    // The process id keeps this install folder apart from other test runs.
    installed_ = fs::temp_directory_path() / ("dialtrove-outage-install-" + std::to_string(::getpid()));
    std::string output;
    ASSERT_EQ(testsupport::InstallProgram(installed_, &output), 0) << output;
  }
  static void TearDownTestSuite() { fs::remove_all(installed_); }

  void SetUp() override {
    char pattern[] = "/tmp/dialtrove-outage-XXXXXX";
    home_ = ::mkdtemp(pattern);
    // Each test gets its own copy, with its own database, logs and dump folder.
    fs::copy(installed_, home_, fs::copy_options::recursive);
    port_ = testsupport::FreePort();
  }
  void TearDown() override {
    testsupport::KillProgram(pid_);
    // MNT_DETACH takes the tmpfs off at once even if files on it are still open, so remove_all can
    // delete the folder.
    if (mounted_) ::umount2((home_ / "data").c_str(), MNT_DETACH);
    fs::remove_all(home_);
  }

  void Setting(const std::string& section, const std::string& key, const std::string& value) {
    std::string output;
    ASSERT_EQ(testsupport::RunInstalledTool(
                  home_, {"setting", "--db", NewDatabase().string(), section, key, value}, &output),
              0)
        << output;
  }
  void ListenOnTcp() {
    Setting("Receiver", "socket_active", "1");
    Setting("Receiver", "app_is_server", "1");
    Setting("Receiver", "socket_info", "127.0.0.1:" + std::to_string(port_));
  }

  fs::path NewDatabase() const { return home_ / "data" / "DIALTROVE.FDB.NEW"; }
  fs::path Database() const { return home_ / "data" / "DIALTROVE.FDB"; }
  std::string Errors() const { return ReadFile(home_ / "logs" / "errors.log"); }
  std::string Diagnostics() const {
    return "errors.log:\n" + Errors() + "\nstderr:\n" + ReadFile(home_ / "stderr.txt");
  }

  // count(*) and count(distinct TEL_NUMBER) of CALL; {-1, -1} while the
  // database cannot be read.
  std::pair<long, long> CallCounts() const {
    try {
      // Opens a new connection on each call. Any TDbError, such as one raised during a shutdown,
      // gives {-1, -1}, and a wait just keeps polling.
      db::TDatabase database({Database().string(), "DIALTROVE", ""});
      db::TTransaction tr(database, db::kReadCommitted);
      db::TStatement count(tr, "select count(*), count(distinct TEL_NUMBER) from CALL");
      count.Execute();
      count.Fetch();
      return {static_cast<long>(*db::AsInteger(count.Field(0))), static_cast<long>(*db::AsInteger(count.Field(1)))};
    } catch (const db::TDbError&) {
      return {-1, -1};
    }
  }
  // Polls until count(*) reaches calls; {-1, -1} never does.
  bool WaitForCalls(long calls, std::chrono::seconds limit) const {
    return testsupport::WaitUntil([&] { return CallCounts().first >= calls; }, limit);
  }
  bool WaitForLog(const std::string& text, std::chrono::seconds limit) const {
    return testsupport::WaitUntil([&] { return Errors().find(text) != std::string::npos; }, limit);
  }

  // gfix on the program's database, as the server's administrator.
  void Gfix(const std::vector<std::string>& arguments) {
    // The options come first and the database path goes last.
    std::vector<std::string> argv{"gfix", "-user", "SYSDBA"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back(Database().string());
    std::string output;
    common::TRunOptions options;
    options.output = &output;
    options.errors = &output;
    ASSERT_EQ(common::RunAndWait(argv, options), 0) << output;
  }

  // Every byte the PBX sent is in the program's day file: it can be stopped
  // without taking anything in flight with it.
  bool DayFileHolds(int calls) const {
    // Number of the last call sent: with calls = 25 it is "0510000024".
    const std::string last = "05" + std::to_string(10000000 + calls - 1);
    return testsupport::WaitUntil(
        [&] {
          // Searches every file in dump except invalid.txt.
          for (const auto& entry : fs::directory_iterator(home_ / "dump")) {
            if (entry.path().filename() != "invalid.txt" && ReadFile(entry.path()).find(last) != std::string::npos) {
              return true;
            }
          }
          return false;
        },
        30s);
  }

  // The program has finished starting up this many times.
  bool WaitForStarts(int starts) const {
    return testsupport::WaitUntil(
        [&] {
          const std::string log = ReadFile(home_ / "logs" / "application.log");
          int seen = 0;
          // Counts each "starting... done" in application.log, searching on from one past the
          // previous match.
          for (size_t at = log.find("starting... done"); at != std::string::npos;
               at = log.find("starting... done", at + 1)) {
            ++seen;
          }
          return seen >= starts;
        },
        60s);
  }

  int StopProgram() {
    const int status = testsupport::StopProgram(pid_, 60s);
    pid_ = -1;
    return status;
  }

  // No call line ever reached "invalid.txt".
  void ExpectNoCallInInvalid() const {
    const fs::path invalid = home_ / "dump" / "invalid.txt";
    const std::string text = fs::exists(invalid) ? ReadFile(invalid) : std::string();
    // Every call number starts with "0510", because 10000000 + i keeps eight digits while i stays
    // below 90000000.
    EXPECT_EQ(text.find("0510"), std::string::npos) << text;
  }

  // Static and inline: one installation folder is shared by every test in the suite.
  static inline fs::path installed_;
  fs::path home_;
  int port_ = 0;
  pid_t pid_ = -1;
  // Set once the tmpfs is mounted on data, so TearDown knows to unmount it.
  bool mounted_ = false;
};

TEST_F(DatabaseOutageTest, ShutDownAndBackStoresEveryCallOnceWithoutARestart) {
  ListenOnTcp();
  pid_ = testsupport::StartHeadless(home_);
  TSteadyPbx pbx(port_);
  ASSERT_TRUE(WaitForCalls(20, 90s)) << Diagnostics();
  ASSERT_TRUE(pbx.Connected());

  // Shuts the database down fully and at once while the PBX keeps sending.
  Gfix({"-shut", "full", "-force", "0"});
  ASSERT_TRUE(WaitForLog("The database is unavailable:", 30s)) << Diagnostics();
  // The database stays down for six seconds, then is brought back online.
  std::this_thread::sleep_for(6s);
  Gfix({"-online"});

  std::this_thread::sleep_for(2s);
  // Stop waits for the sender thread, so sent is the final count of whole calls.
  const int sent = pbx.Stop();
  ASSERT_TRUE(WaitForCalls(sent, 90s)) << sent << " sent\n" << Diagnostics();
  // Both counts equal sent: no call was lost and none was stored twice.
  EXPECT_EQ(CallCounts(), std::make_pair(long{sent}, long{sent}));
  const std::string errors = Errors();
  EXPECT_NE(errors.find("The database is back. Calls stored: "), std::string::npos) << errors;
  // One line when storing stops, none per call.
  EXPECT_EQ(errors.find("The database is unavailable:"), errors.rfind("The database is unavailable:")) << errors;
  EXPECT_EQ(errors.find("Database error with message:"), std::string::npos) << errors;
  ExpectNoCallInInvalid();

  // The day file holds the last call before the stop, and the restart that follows must not store
  // any call again.
  ASSERT_TRUE(DayFileHolds(sent));
  EXPECT_EQ(StopProgram(), 0) << Diagnostics();
  // A start after it finds nothing left to recover.
  pid_ = testsupport::StartHeadless(home_);
  ASSERT_TRUE(WaitForStarts(2));
  EXPECT_EQ(StopProgram(), 0) << Diagnostics();
  EXPECT_EQ(CallCounts(), std::make_pair(long{sent}, long{sent}));
}

TEST_F(DatabaseOutageTest, AStopDuringTheOutageIsCleanAndTheNextStartStoresTheRest) {
  ListenOnTcp();
  pid_ = testsupport::StartHeadless(home_);
  TSteadyPbx pbx(port_);
  ASSERT_TRUE(WaitForCalls(20, 90s)) << Diagnostics();

  Gfix({"-shut", "full", "-force", "0"});
  ASSERT_TRUE(WaitForLog("The database is unavailable:", 30s)) << Diagnostics();
  std::this_thread::sleep_for(3s);
  // The program is stopped while the database is still down, so some calls have not been stored.
  const int sent = pbx.Stop();
  ASSERT_TRUE(DayFileHolds(sent));
  EXPECT_EQ(StopProgram(), 0) << Diagnostics();
  const std::string log = ReadFile(home_ / "logs" / "application.log");
  EXPECT_NE(log.find("Application shutting down... done"), std::string::npos) << log;
  // The program reports the calls it could not store and leaves them for the next start.
  EXPECT_NE(Errors().find("Calls left in the day file for the next start: "), std::string::npos) << Diagnostics();

  Gfix({"-online"});
  pid_ = testsupport::StartHeadless(home_);
  // After the database is back online, the new start stores exactly the calls left over.
  ASSERT_TRUE(WaitForCalls(sent, 90s)) << sent << " sent\n" << Diagnostics();
  EXPECT_EQ(StopProgram(), 0) << Diagnostics();
  EXPECT_EQ(CallCounts(), std::make_pair(long{sent}, long{sent}));
  ExpectNoCallInInvalid();
}

TEST_F(DatabaseOutageTest, AFullDiskHoldsCallsBackUntilThereIsRoomAgain) {
  // The database alone on a small disk of its own.
  const fs::path data = home_ / "data";
  const fs::path saved = home_ / "data.saved";
  // The original data folder is moved aside and an empty folder becomes the mount point. Its files
  // are then copied onto the 64 MB tmpfs.
  fs::rename(data, saved);
  fs::create_directory(data);
  // Mounting may be refused. The reason is saved at once, the original folder is put back and the
  // test is skipped.
  if (::mount("tmpfs", data.c_str(), "tmpfs", 0, "size=64m") != 0) {
    const std::string why = std::strerror(errno);
    fs::remove(data);
    fs::rename(saved, data);
    GTEST_SKIP() << "cannot mount a tmpfs for the full-disk case here (" << why << ")";
  }
  mounted_ = true;
  // Copies each file of the saved folder onto the tmpfs.
  for (const auto& entry : fs::directory_iterator(saved)) fs::copy(entry.path(), data / entry.path().filename());
  ListenOnTcp();
  pid_ = testsupport::StartHeadless(home_);
  TSteadyPbx pbx(port_);
  ASSERT_TRUE(WaitForCalls(20, 90s)) << Diagnostics();

  // Fill what is left of the disk.
  const fs::path filler = data / "filler";
  {
    // Writes 1 MiB blocks until one fails. The second stream then appends 4 KiB blocks, flushing
    // each one, to take up the space a whole megabyte could not.
    std::ofstream out(filler, std::ios::binary);
    const std::string block(1 << 20, 'x');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }
  {
    std::ofstream out(filler, std::ios::binary | std::ios::app);
    const std::string block(4096, 'x');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
    }
  }
  const bool stopped = WaitForLog("The database is unavailable:", 60s);
  std::this_thread::sleep_for(3s);
  // The filler is removed before the assertion, so the disk has room again even if storing never
  // failed and the test stops here.
  fs::remove(filler);
  ASSERT_TRUE(stopped) << "storing never failed on the full disk\n" << Diagnostics();

  // The PBX keeps sending for two more seconds after the disk has room again, so calls arriving
  // after the outage are counted too.
  std::this_thread::sleep_for(2s);
  const int sent = pbx.Stop();
  ASSERT_TRUE(WaitForCalls(sent, 90s)) << sent << " sent\n" << Diagnostics();
  EXPECT_EQ(CallCounts(), std::make_pair(long{sent}, long{sent}));
  EXPECT_NE(Errors().find("The database is back. Calls stored: "), std::string::npos) << Diagnostics();
  ExpectNoCallInInvalid();
  ASSERT_TRUE(DayFileHolds(sent));
  EXPECT_EQ(StopProgram(), 0) << Diagnostics();
  pid_ = testsupport::StartHeadless(home_);
  ASSERT_TRUE(WaitForStarts(2));
  EXPECT_EQ(StopProgram(), 0) << Diagnostics();
  EXPECT_EQ(CallCounts(), std::make_pair(long{sent}, long{sent}));
}

}  // namespace
