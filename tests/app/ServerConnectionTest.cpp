// The connection through a real local Firebird server: the "-host" switch,
// starting a stopped server through tools/fbcontrol and registering a missing
// account through the services API. The tests start and stop the system's
// server themselves and leave it as they found it.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <utility>
#include <variant>
#include <thread>

#include "app/DatabaseServerControl.h"
#include "app/GDM.h"
#include "runtime/OperatorMessages.h"
#include "runtime/OperatorQuestions.h"
#include "common/ExecExtern.h"
#include "db/Database.h"
#include "db/EmbeddedEngine.h"
#include "db/Services.h"
#include "tests/db/TempDatabase.h"

namespace {

namespace fs = std::filesystem;
using runtime::TQuestionKind;

// The tests drive the system's Firebird package through its init script; without both files, every
// test in the suite skips.
constexpr const char* kInitScript = "/etc/init.d/firebird3.0";
constexpr const char* kServerProgram = "/usr/sbin/firebird";

// The yes/no question texts the recovery asks; they are compared verbatim, in the order listed by
// each case.
constexpr const char* kServerQuestion =
    "Не мога да се свържа с InterBase сървъра,\r\nвероятно защото е спрян. Да опитам ли да го "
    "пусна?";
constexpr const char* kAccountQuestion =
    "Достъпът до базата отказан.\r\nДа опитам ли да регистрирам потребител в InterBase?";
constexpr const char* kAdminQuestion =
    "Нямам право да регистрирам потребител.\r\nИмате ли администраторски акаунт за InterBase?";

// Checked in SetUp and in TearDownTestSuite, so machines without the package skip instead of
// failing.
bool ServerInstalled() { return fs::exists(kInitScript) && fs::exists(kServerProgram); }

// Listening on 3050 on the loopback: the server accepts connections.
bool ServerListening() {
  // Both the IPv4 and IPv6 tables are read, so a listener on either family counts; a line counts
  // only when it holds both the port field and the listen state.
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    while (std::getline(in, line)) {
      if (line.find(":0BEA ") != std::string::npos && line.find(" 0A ") != std::string::npos) {
        return true;
      }
    }
  }
  return false;
}

// Output and errors go into one string that is never checked, and neither is the exit code;
// callers wait for the server's state instead.
void RunInitScript(const char* command) {
  std::string output;
  common::TRunOptions options;
  options.output = &output;
  options.errors = &output;
  // FIREBIRD and FIREBIRD_LOCK point at the embedded engine's folders in this
  // process; the server must not inherit them.
  common::RunAndWait({"env", "-u", "FIREBIRD", "-u", "FIREBIRD_LOCK", kInitScript, command},
                     options);
}

// The guard outlives the listening socket for a moment, and a start while
// it is still there does nothing.
bool ServerProcessesGone() {
  std::string output;
  common::TRunOptions options;
  options.output = &output;
  // pidof exits with 1 when it finds neither process, which is the only case counted as gone.
  return common::RunAndWait({"pidof", "fbguard", "firebird"}, options) == 1;
}

// Generous: the machine runs other tests meanwhile.
bool WaitForServer(bool listening) {
  // Polls every 50 ms for at most 60 s. A stop counts only once the port is closed and no server
  // process remains, since a start issued earlier does nothing.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ServerListening() != listening || (!listening && !ServerProcessesGone())) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

void SetServer(bool running) {
  RunInitScript(running ? "start" : "stop");
  // The failure message names the state the server did not reach.
  ASSERT_TRUE(WaitForServer(running)) << "server did not " << (running ? "start" : "stop");
}

std::string RandomText(std::size_t length) {
  // 32 characters, without I, O, 0 and 1. sizeof counts the terminating null, so the highest index
  // is sizeof - 2 = 31.
  static constexpr char kChars[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::random_device device;
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += kChars[pick(device)];
  return text;
}

db::TServiceLogin AdminLogin() {
  db::TServiceLogin login;
  // The password comes from the package's password file; it is empty when the file or its
  // assignment is missing.
  login.password = app::ReadAdminPasswordFile(app::kDefaultAdminPasswordFile).value_or("");
  return login;
}

// An installation folder the server (running as its own user) can work in:
// data/DIALTROVE.FDB readable and writable by it, tools/fbcontrol from the
// sources, and a fresh account that only this test knows.
class ServerConnectionTest : public testing::Test {
 protected:
  // This is recorded once per suite, so TearDownTestSuite can put the server back as it found it.
  static void SetUpTestSuite() { wasRunning_ = ServerListening(); }
  static void TearDownTestSuite() {
    if (!ServerInstalled()) return;
    // Restart when it was running and no longer listens; stop it again when it was stopped but now
    // listens or still has processes.
    if (wasRunning_ ? !ServerListening() : (ServerListening() || !ServerProcessesGone())) {
      SetServer(wasRunning_);
    }
  }

  void SetUp() override {
    if (!ServerInstalled()) GTEST_SKIP() << "the Firebird server package is not installed";
    // Checked after the skip, so machines without the package skip before the root check.
    ASSERT_EQ(getuid(), 0u) << "starting the system's server needs root";
    home_ = dbtest::MakeTempFolder();
    // Mode 755, so the server's own user can enter the folder.
    fs::permissions(home_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    paths_.Home = home_;
    fs::create_directories(paths_.Data());
    fs::create_directories(paths_.Tools());
    const char* source = std::getenv("DIALTROVE_TEST_SOURCE");
    ASSERT_NE(source, nullptr);
    // fbcontrol is copied from the source tree named by DIALTROVE_TEST_SOURCE into tools/ and made
    // executable by all.
    fs::copy_file(fs::path(source) / "app" / "fbcontrol.sh", paths_.Tools() / "fbcontrol");
    fs::permissions(paths_.Tools() / "fbcontrol", fs::perms::owner_all | fs::perms::group_read |
                                                      fs::perms::group_exec |
                                                      fs::perms::others_read |
                                                      fs::perms::others_exec);

    // A fresh random user and password for each test, so no earlier run's account is reused;
    // TearDown deletes it once created.
    config_.User = "DT_" + RandomText(12);
    config_.Password = RandomText(8);
    config_.AdminUser = "SYSDBA";
    config_.AdminPassword.clear();  // the package's default, from its password file
    config_.UseServer = true;

    // The schema template becomes the database and is granted to the test user; then the folder,
    // the data folder and the file are handed to the firebird user, so the server can open and
    // write it.
    const fs::path database = paths_.DefaultDatabase();
    fs::copy_file(dbtest::SchemaTemplate(), database);
    GrantEverything(database.string(), config_.User);
    const passwd* server = getpwnam("firebird");
    ASSERT_NE(server, nullptr);
    for (const fs::path& path : {home_, paths_.Data(), database}) {
      ASSERT_EQ(chown(path.c_str(), server->pw_uid, server->pw_gid), 0) << path;
    }
  }

  void TearDown() override {
    // Deleting the account goes through the server, so the server is started first if needed; a
    // failure is reported without stopping the teardown, so the folder is still removed.
    if (accountCreated_) {
      if (!ServerListening()) SetServer(true);
      try {
        db::DeleteUser(AdminLogin(), config_.User);
      } catch (const db::TDbError& error) {
        ADD_FAILURE() << "could not remove the test account: " << error.what();
      }
    }
    std::error_code ignored;
    if (!home_.empty()) fs::remove_all(home_, ignored);
  }

  // The template belongs to another account; the test's account gets the
  // rights the start-up needs.
  static void GrantEverything(const std::string& database, const std::string& user) {
    // Table names are read in one transaction and granted in a second. They are the non-system
    // rows of RDB$RELATIONS, quoted because trim keeps their stored case.
    db::TDatabase owner({database, "SYSDBA", ""});
    db::TTransaction read(owner);
    db::TStatement tables(read,
                          "select trim(RDB$RELATION_NAME) from RDB$RELATIONS "
                          "where coalesce(RDB$SYSTEM_FLAG, 0) = 0");
    tables.Execute();
    std::vector<std::string> names;
    while (tables.Fetch()) names.push_back(db::AsString(tables.Field(0)));
    tables.Close();
    read.Commit();
    db::TTransaction grant(owner);
    for (const std::string& name : names) {
      db::ExecuteImmediate(grant, "grant all on \"" + name + "\" to " + user);
    }
    grant.Commit();
  }

  void CreateAccount() {
    // Registered through the services API with the admin login; accountCreated_ makes TearDown
    // delete the account.
    db::RegisterUser(AdminLogin(), config_.User, config_.Password);
    accountCreated_ = true;
  }

  std::unique_ptr<app::TGDM> MakeGDM(const app::TCommandLine& commandLine,
                                     app::IDatabaseServerControl* control) {
    auto gdm = std::make_unique<app::TGDM>(paths_, config_, commandLine, messages_, questions_,
                                           control);
    // The runner records its argv and answers kSchemliftAlreadyCurrent, so the tests can check the
    // -host arguments it was given.
    gdm->SetSchemliftRunner([this](const std::vector<std::string>& argv,
                                   const std::vector<std::string>&) {
      schemliftArgv_ = argv;
      return app::kSchemliftAlreadyCurrent;
    });
    return gdm;
  }

  // Null for the embedded engine, "TCPv4"/"TCPv6" through the server.
  static std::string RemoteProtocol(db::TDatabase& database) {
    db::TTransaction read(database);
    db::TStatement statement(read,
                             "select MON$REMOTE_PROTOCOL from MON$ATTACHMENTS "
                             "where MON$ATTACHMENT_ID = current_connection");
    statement.Execute();
    EXPECT_TRUE(statement.Fetch());
    const db::TValue value = statement.Field(0);
    statement.Close();
    read.Commit();
    // Callers test the result with rfind("TCP", 0) == 0, which is a starts-with check.
    return db::IsNull(value) ? "embedded" : db::AsString(value);
  }

  // Keeps only questions of one kind, in the order they were asked.
  std::vector<std::string> AskedTexts(TQuestionKind kind) const {
    std::vector<std::string> texts;
    for (const auto& asked : questions_.Asked()) {
      if (asked.kind == kind) texts.push_back(asked.text);
    }
    return texts;
  }

  static inline bool wasRunning_ = false;
  fs::path home_;
  app::TAppPaths paths_;
  app::TInstallConfig config_;
  runtime::TOperatorMessages messages_;
  runtime::TScriptedQuestions questions_;
  // The last argv passed to the schemlift runner set in MakeGDM.
  std::vector<std::string> schemliftArgv_;
  // Set by CreateAccount, and by the recovery test when the recovery itself registered the
  // account.
  bool accountCreated_ = false;
};

TEST_F(ServerConnectionTest, HostSwitchConnectsThroughTheServerWithoutRecovery) {
  SetServer(true);
  CreateAccount();
  app::TCommandLine commandLine;
  commandLine.Host = "localhost";
  commandLine.Database = paths_.DefaultDatabase().string();
  config_.UseServer = false;  // the switch alone decides

  auto gdm = MakeGDM(commandLine, nullptr);
  // On failure, the error texts that were asked are printed.
  ASSERT_TRUE(gdm->Open()) << ::testing::PrintToString(AskedTexts(TQuestionKind::kError));
  // With Host set, the database path is prefixed with "localhost:".
  EXPECT_EQ(gdm->ConnectParams().database, "localhost:" + paths_.DefaultDatabase().string());
  EXPECT_EQ(RemoteProtocol(gdm->Database()).rfind("TCP", 0), 0u);
  ASSERT_GE(schemliftArgv_.size(), 3u);
  // The host also reaches schemlift as "-host localhost", right after argv[0].
  EXPECT_EQ(schemliftArgv_[1], "-host");
  EXPECT_EQ(schemliftArgv_[2], "localhost");
  gdm.reset();

  // A stopped server is not the program's business with a host: no questions,
  // the database error only.
  SetServer(false);
  // No control object is given. With a host set there are no yes/no questions, and the single
  // error must start with the database-error prefix and carry the network error.
  gdm = MakeGDM(commandLine, nullptr);
  EXPECT_FALSE(gdm->Open());
  EXPECT_FALSE(gdm->IsOpen());
  EXPECT_TRUE(AskedTexts(TQuestionKind::kYesNo).empty());
  const auto errors = AskedTexts(TQuestionKind::kError);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("Database error with message:\n", 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find("Unable to complete network request"), std::string::npos) << errors[0];
  EXPECT_FALSE(ServerListening());
}

// The tool beside an installation whose dialtrove.conf says engine = server
// goes through the server with the installation's account: the embedded
// engine cannot open the file the server holds.
TEST_F(ServerConnectionTest, TheToolReachesADatabaseTheServerHoldsThroughTheServer) {
  SetServer(true);
  CreateAccount();
  const std::string database = paths_.DefaultDatabase().string();
  // Runs the tool built at DT_TOOL as "setting --db <database>" plus args, with errors merged into
  // output; returns its exit code.
  const auto tool = [&](const std::vector<std::string>& args, std::string* output) {
    std::vector<std::string> argv{DT_TOOL, "setting", "--db", database};
    argv.insert(argv.end(), args.begin(), args.end());
    common::TRunOptions options;
    options.output = output;
    options.errors = output;
    return common::RunAndWait(argv, options);
  };
  // With UseServer true in dialtrove.conf, the tool goes through the server with the
  // installation's account.
  app::SaveInstallConfig(home_ / "dialtrove.conf", config_);
  // held keeps a server attachment open on the file until the test ends, including during the last
  // tool call.
  db::TDatabase held({"localhost:" + database, config_.User, config_.Password});
  std::string output;
  ASSERT_EQ(tool({"Receiver", "max_connections", "3"}, &output), 0) << output;
  output.clear();
  ASSERT_EQ(tool({"Receiver", "max_connections"}, &output), 0) << output;
  // The value the first call wrote is read back through the server.
  EXPECT_EQ(output, "3\n");

  config_.UseServer = false;
  app::SaveInstallConfig(home_ / "dialtrove.conf", config_);
  output.clear();
  // With UseServer false, the tool must fail while held keeps the file open through the server.
  EXPECT_NE(tool({"Receiver", "max_connections"}, &output), 0) << output;
}

// The recovery of a local database with engine = server, over the real server
// and the real control program.
struct TRecoveryCase {
  const char* name;
  bool serverRunning;
  bool accountExists;
  const char* adminPassword;  // empty: the package's password file
  std::vector<runtime::TScriptedQuestions::TAnswer> answers;  // none: the headless defaults
  std::vector<std::string> questions;                     // the yes/no questions, in order
  // Whether Open is expected to succeed.
  bool connects;
};

// gtest prints a parameter through this overload, so failures name the case.
void PrintTo(const TRecoveryCase& c, std::ostream* out) { *out << c.name; }

class ServerRecoveryTest : public ServerConnectionTest,
                           public testing::WithParamInterface<TRecoveryCase> {};

TEST_P(ServerRecoveryTest, AsksStartsRegistersAndConnects) {
  const TRecoveryCase& c = GetParam();
  // The server runs first because CreateAccount goes through the services API; it is stopped
  // afterwards when the case calls for it.
  SetServer(true);
  if (c.accountExists) CreateAccount();
  if (!c.serverRunning) SetServer(false);
  config_.AdminPassword = c.adminPassword;
  // Answers are pushed before Open, so they meet the questions in order.
  for (const auto& answer : c.answers) questions_.Push(answer);

  app::TDatabaseServerControl control(paths_, config_, messages_, questions_);
  auto gdm = MakeGDM(app::TCommandLine{}, &control);
  const bool opened = gdm->Open();
  // Registered by the recovery: removed at the end like the test's own.
  accountCreated_ = c.accountExists || opened;

  EXPECT_EQ(opened, c.connects);
  EXPECT_EQ(gdm->IsOpen(), c.connects);
  EXPECT_EQ(AskedTexts(TQuestionKind::kYesNo), c.questions);
  EXPECT_TRUE(AskedTexts(TQuestionKind::kError).empty())
      << ::testing::PrintToString(AskedTexts(TQuestionKind::kError));
  // With no scripted answers, each question is expected to count once in Mismatches(); with
  // scripted answers, none may mismatch.
  EXPECT_EQ(questions_.Mismatches(), c.answers.empty() ? static_cast<int>(c.questions.size()) : 0);
  if (c.connects) {
    EXPECT_EQ(gdm->ConnectParams().database, "localhost:" + paths_.DefaultDatabase().string());
    EXPECT_EQ(RemoteProtocol(gdm->Database()).rfind("TCP", 0), 0u);
  }
  if (!c.serverRunning && !c.connects) {
    EXPECT_FALSE(ServerListening());
  }
  // The connection is tried only while the server runs, since a stopped server would refuse it for
  // another reason.
  if (!c.accountExists && !c.connects && ServerListening()) {
    // Still missing: the account was not registered behind the operator's back.
    EXPECT_THROW(db::TDatabase({"localhost:" + paths_.DefaultDatabase().string(), config_.User,
                                config_.Password}),
                 db::TDbError);
  }
}

// Each case gives a name, server running, account existing, admin password, answers, expected
// yes/no questions and whether it connects. In WrongAdminPasswordNo, for example, the account is
// missing and the admin password is wrong, so a yes to the account question brings the admin
// question, and a no ends without a connection.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerRecoveryTest,
    testing::Values(
        TRecoveryCase{"StoppedServerYes", false, true, "", {true}, {kServerQuestion}, true},
        TRecoveryCase{"StoppedServerNo", false, true, "", {false}, {kServerQuestion}, false},
        TRecoveryCase{"MissingAccountYes", true, false, "", {true}, {kAccountQuestion}, true},
        TRecoveryCase{"MissingAccountNo", true, false, "", {false}, {kAccountQuestion}, false},
        // What the headless program does: yes to each question, once.
        TRecoveryCase{"HeadlessStoppedAndMissing", false, false, "", {},
                      {kServerQuestion, kAccountQuestion}, true},
        TRecoveryCase{"WrongAdminPasswordNo", true, false, "wrong-pw", {true, false},
                      {kAccountQuestion, kAdminQuestion}, false},
        // No one to type the credentials: cancelled, without an error box.
        TRecoveryCase{"WrongAdminPasswordYes", true, false, "wrong-pw", {true, true},
                      {kAccountQuestion, kAdminQuestion}, false}),
    [](const testing::TestParamInfo<TRecoveryCase>& param) { return param.param.name; });

// The start sequence against a stand-in control program that logs its calls
// and says "running" from its n-th such question on (0: never).
struct TStartCase {
  const char* name;
  // Whether the script sits at tools/fbcontrol or only under home/elsewhere.
  bool programInPlace;
  int installed;    // exit code of "installed"
  int runningFrom;  // 0: never runs
  std::vector<runtime::TScriptedQuestions::TAnswer> answers;
  std::vector<std::string> calls;  // "<folder>" stands for the system's Firebird folder
  // The kind and text of every question, in the order asked.
  std::vector<std::pair<TQuestionKind, std::string>> questions;
  bool runs;
};

void PrintTo(const TStartCase& c, std::ostream* out) { *out << c.name; }

class ServerStartSequenceTest : public testing::TestWithParam<TStartCase> {};

constexpr const char* kFolderQuestion =
    "Не успях да пусна InterBase сървъра!\r\nЗнаете ли в коя директория е инсталиран?";
constexpr const char* kFolderTitle = "Посочете къде е инсталиран InterBase или Firebird";
constexpr const char* kProgramTitle = "Моля, посочете къде се намира fbcontrol";
// An answer equal to this is replaced by the path of the script under home/elsewhere before it is
// pushed.
constexpr const char* kElsewhere = "<elsewhere>";

// Concatenates the lists in order.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A list holding "running" the given number of times.
std::vector<std::string> Running(int times) { return std::vector<std::string>(times, "running"); }

TEST_P(ServerStartSequenceTest, CallsTheControlProgramAndAsks) {
  const TStartCase& c = GetParam();
  const fs::path home = dbtest::MakeTempFolder();
  app::TAppPaths paths;
  paths.Home = home;
  fs::create_directories(paths.Tools());
  const fs::path elsewhere = home / "elsewhere" / "fbcontrol";
  fs::create_directories(elsewhere.parent_path());
  // Only one place gets the script, so with programInPlace false the program question must be
  // asked.
  const fs::path script = c.programInPlace ? paths.Tools() / "fbcontrol" : elsewhere;
  // The script appends its arguments to calls.log. For "running" it counts the logged running
  // lines, including the current one, and exits 1 from the runningFrom-th call on, or always exits
  // 0 when runningFrom is 0. For example, with 3 the first two calls exit 0 and the third exits 1.
  std::ofstream(script) << "#!/bin/sh\n"
                           "log=\"" << (home / "calls.log").string() << "\"\n"
                           "echo \"$*\" >> \"$log\"\n"
                           "case \"$1\" in\n"
                           "  running)\n"
                           "    n=$(grep -c '^running' \"$log\")\n"
                           "    [ " << c.runningFrom << " -gt 0 ] && [ \"$n\" -ge " << c.runningFrom
                        << " ] && exit 1\n"
                           "    exit 0 ;;\n"
                           "  installed) exit " << c.installed << " ;;\n"
                           "esac\n"
                           "exit 0\n";
  // Made executable by its owner, the user running the test.
  fs::permissions(script, fs::perms::owner_all);

  runtime::TOperatorMessages messages;
  runtime::TScriptedQuestions questions;
  for (const auto& answer : c.answers) {
    const auto* path = std::get_if<std::optional<std::string>>(&answer);
    questions.Push(path && *path == kElsewhere ? runtime::TScriptedQuestions::TAnswer(
                                                     std::optional<std::string>(elsewhere.string()))
                                               : answer);
  }
  app::TDatabaseServerControl control(paths, app::TInstallConfig{}, messages, questions);
  // Polling every 1 ms keeps the waits between running checks short.
  control.SetPollInterval(std::chrono::milliseconds(1));

  EXPECT_EQ(control.StartServer(), c.runs);

  std::vector<std::string> expectedCalls = c.calls;
  for (std::string& call : expectedCalls) {
    // The reinstall call is expected with the system's Firebird folder, which is known only at run
    // time.
    if (call == "reginstall <folder>") call = "reginstall " + db::SystemFirebirdFolder().string();
  }
  std::vector<std::string> calls;
  std::ifstream log(home / "calls.log");
  for (std::string line; std::getline(log, line);) calls.push_back(line);
  EXPECT_EQ(calls, expectedCalls);

  std::vector<std::pair<TQuestionKind, std::string>> asked;
  for (const auto& question : questions.Asked()) {
    asked.emplace_back(question.kind, question.text);
    if (question.kind == TQuestionKind::kChooseFolder) {
      // Every folder question must open at the system's Firebird folder.
      EXPECT_EQ(question.file.initialFolder, db::SystemFirebirdFolder().string());
    }
  }
  EXPECT_EQ(asked, c.questions);
  EXPECT_EQ(questions.Mismatches(), c.answers.empty() ? static_cast<int>(c.questions.size()) : 0);
  fs::remove_all(home);
}

// running, installed and start, then six more running checks: seven running calls in all before
// the folder question.
const std::vector<std::string> kStartedNeverRuns =
    Join({{"running", "installed", "start"}, Running(6)});
// The calls made once a folder is chosen.
const std::vector<std::string> kReinstall = {"uninstall", "reguninstall", "reginstall <folder>",
                                             "install", "start"};

// In RunsAfterReinstallFromTheFolder, runningFrom 8 makes the seven running calls of
// kStartedNeverRuns fail; after the reinstall, the eighth succeeds. In InstalledFirst, "installed"
// exits 0, so "install" comes before "start" and the second running call succeeds.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerStartSequenceTest,
    testing::Values(
        TStartCase{"AlreadyRunning", true, 1, 1, {}, {"running"}, {}, true},
        TStartCase{"RunsAtTheThirdQuestion", true, 1, 3, {},
                   {"running", "installed", "start", "running", "running"}, {}, true},
        TStartCase{"InstalledFirst", true, 0, 2, {},
                   {"running", "installed", "install", "start", "running"}, {}, true},
        TStartCase{"SevenQuestionsThenNo", true, 1, 0, {false}, kStartedNeverRuns,
                   {{TQuestionKind::kYesNo, kFolderQuestion}}, false},
        TStartCase{"FolderCancelled", true, 1, 0, {true, std::optional<std::string>()},
                   kStartedNeverRuns,
                   {{TQuestionKind::kYesNo, kFolderQuestion},
                    {TQuestionKind::kChooseFolder, kFolderTitle}},
                   false},
        TStartCase{"RunsAfterReinstallFromTheFolder", true, 1, 8,
                   {true, std::optional<std::string>(db::SystemFirebirdFolder().string())},
                   Join({kStartedNeverRuns, kReinstall, Running(1)}),
                   {{TQuestionKind::kYesNo, kFolderQuestion},
                    {TQuestionKind::kChooseFolder, kFolderTitle}},
                   true},
        // Headless: yes and the preselected folder once, then no.
        TStartCase{"HeadlessTriesTheFolderOnce", true, 1, 0, {},
                   Join({kStartedNeverRuns, kReinstall, Running(6)}),
                   {{TQuestionKind::kYesNo, kFolderQuestion},
                    {TQuestionKind::kChooseFolder, kFolderTitle},
                    {TQuestionKind::kYesNo, kFolderQuestion}},
                   false},
        TStartCase{"ProgramMissingCancelled", false, 1, 1, {std::optional<std::string>()}, {},
                   {{TQuestionKind::kOpenFile, kProgramTitle}}, false},
        TStartCase{"ProgramChosenElsewhere", false, 1, 1,
                   {std::optional<std::string>(kElsewhere)}, {"running"},
                   {{TQuestionKind::kOpenFile, kProgramTitle}}, true}),
    [](const testing::TestParamInfo<TStartCase>& param) { return param.param.name; });

TEST(AdminPasswordFileTest, ReadsTheLastAssignment) {
  struct TCase {
    const char* text;
    std::optional<std::string> password;
  };
  // The last ISC_PASSWORD line wins. Single or double quotes and a trailing CR are removed, an
  // empty value gives an empty string, and a commented-out or absent assignment gives nullopt.
  const TCase cases[] = {
      {"# comment\nISC_USER=sysdba\nISC_PASSWORD=\"s3cr et\"\n", "s3cr et"},
      {"ISC_PASSWORD=plain\n", "plain"},
      {"ISC_PASSWORD='single'\r\n", "single"},
      {"ISC_PASSWORD=\"first\"\nISC_PASSWORD=\"second\"\n", "second"},
      {"ISC_PASSWORD=\n", ""},
      {"# ISC_PASSWORD=commented\nISC_USER=sysdba\n", std::nullopt},
  };
  const fs::path folder = dbtest::MakeTempFolder();
  for (const TCase& c : cases) {
    // The same file is rewritten for each case.
    std::ofstream(folder / "SYSDBA.password") << c.text;
    EXPECT_EQ(app::ReadAdminPasswordFile(folder / "SYSDBA.password"), c.password) << c.text;
  }
  // A missing file also gives nullopt.
  EXPECT_EQ(app::ReadAdminPasswordFile(folder / "missing"), std::nullopt);
  fs::remove_all(folder);
}

}  // namespace
