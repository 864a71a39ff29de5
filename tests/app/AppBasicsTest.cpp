/*
 * Unit tests for the start-up helpers: command-line parsing, the installation config file, the
 * program folder layout and the single-instance lock. Each test works in a folder of its own made
 * by TempDir, so no test sees another's files, and the folder is removed when the test ends. The
 * config tests check what LoadInstallConfig returns and also what it leaves on disk: the file's
 * permission bits and its exact bytes, read back with FileBytes. The unreadable-file test forks a
 * child that switches to another user id and sends the exception text back through a pipe.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "app/AppPaths.h"
#include "app/CommandLine.h"
#include "app/InstallConfig.h"
#include "app/SingleInstance.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// Owns a fresh, uniquely named folder made by mkdtemp from the XXXXXX pattern; the destructor
// removes it with everything written inside it.
struct TempDir {
  TempDir() {
    char pattern[] = "/tmp/dt-app-XXXXXX";
    // mkdtemp fills in the pattern array itself, so the name is copied into path before the array
    // goes out of scope.
    path = mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

// Each row is an argument list with the expected delay, database, host and warnings. From the
// rows: switch names ignore case and may start with '/' or '-'; a delay that is not a number
// leaves 0 and gives no warning; unknown words are reported in lower case; an unknown switch does
// not take the next word, which is reported on its own; a switch with no value or an empty value
// is reported as missing.
TEST(CommandLineTest, SwitchesValuesAndWarnings) {
  struct Case {
    std::vector<std::string> args;
    int delay;
    const char* db;
    const char* host;
    std::vector<std::string> warnings;
  } cases[] = {
      {{"/DELAY", "3"}, 3, nullptr, nullptr, {}},
      {{"-db", "/x/A.FDB", "-Host", "srv"}, 0, "/x/A.FDB", "srv", {}},
      {{"-delay", "abc"}, 0, nullptr, nullptr, {}},
      {{"Foo", "-bar", "1"}, 0, nullptr, nullptr,
       {"Unknown command line argument foo", "Unknown command line switch bar",
        "Unknown command line argument 1"}},
      {{"-db"}, 0, nullptr, nullptr, {"Missing value for command line switch db"}},
      {{"-host", "", "-delay", "2"}, 2, nullptr, nullptr,
       {"Missing value for command line switch host"}},
  };
  for (const auto& c : cases) {
    // Labels each failure with the first argument so the failing row can be found; the check
    // avoids indexing an empty list.
    SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
    const TCommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.Delay, c.delay);
    // A null pointer in the table means the value was not given, so it compares against
    // std::nullopt.
    EXPECT_EQ(line.Database, c.db ? std::optional<std::string>(c.db) : std::nullopt);
    EXPECT_EQ(line.Host, c.host ? std::optional<std::string>(c.host) : std::nullopt);
    EXPECT_EQ(line.Warnings, c.warnings);
  }
  // The double-dash form of a switch is accepted as well.
  EXPECT_TRUE(ParseCommandLine({"--headless"}).Headless);
  EXPECT_EQ(ParseCommandLine({"-LANG", "bg"}).Language, "bg");
  // A language other than bg and en is dropped with a warning, and the rest of the line is still
  // read: the delay of 1 is kept.
  const TCommandLine french = ParseCommandLine({"-lang", "fr", "-delay", "1"});
  EXPECT_EQ(french.Language, std::nullopt);
  EXPECT_EQ(french.Delay, 1);
  EXPECT_EQ(french.Warnings, std::vector<std::string>{"Unknown language fr (bg or en)"});
}

// A missing file is made on the first load with user DIALTROVE, an 8-character password, UseServer
// false and a 64-character settings key, and its mode is 0600.
TEST(InstallConfigTest, MissingFileIsCreatedPrivateWithAPassword) {
  TempDir dir;
  const fs::path file = dir.path / "dialtrove.conf";
  const TInstallConfig first = LoadInstallConfig(file);
  EXPECT_EQ(first.User, "DIALTROVE");
  EXPECT_EQ(first.Password.size(), 8u);
  EXPECT_FALSE(first.UseServer);
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // Only the permission bits are compared, because st_mode also holds the file-type bits.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The generated password and settings key are kept, not made anew at every start.
  EXPECT_EQ(first.SettingsKey.size(), 64u);
  // Each load reads the file again, so equal values show that the first load wrote them to disk.
  EXPECT_EQ(LoadInstallConfig(file).Password, first.Password);
  EXPECT_EQ(LoadInstallConfig(file).SettingsKey, first.SettingsKey);
}

// A file with no settings_key entry that group and others can read (0644) gets a key on load. The
// key is saved, user and password are kept, and the mode is tightened to 0600.
TEST(InstallConfigTest, OlderFileGetsASettingsKeyAndStaysPrivate) {
  TempDir dir;
  const fs::path file = dir.path / "dialtrove.conf";
  std::ofstream(file) << "user = BOB\npassword = pw\n";
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
  const TInstallConfig config = LoadInstallConfig(file);
  EXPECT_EQ(config.SettingsKey.size(), 64u);
  EXPECT_EQ(config.Password, "pw");
  // The second load must return the same key; a key made on each load without being saved would
  // differ here.
  const TInstallConfig again = LoadInstallConfig(file);
  EXPECT_EQ(again.SettingsKey, config.SettingsKey);
  EXPECT_EQ(again.User, "BOB");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Reads the whole file as raw bytes so a test can compare it exactly with what it wrote.
std::string FileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An installation file the program cannot read is never taken for a missing
// one: making it anew would lose the database password and the key of every
// sealed secret.
TEST(InstallConfigTest, UnreadableFileIsLeftAsItIsAndStopsTheStart) {
  TempDir dir;
  const fs::path file = dir.path / "dialtrove.conf";
  // The file carries a 64-character settings key, so the final load at the end of this test can
  // succeed.
  const std::string original = "user = BOB\npassword = kept\nsettings_key = " + std::string(64, 'a') + "\n";
  std::ofstream(file) << original;
  ::chmod(file.c_str(), 0600);
  // A service user that may write the folder but not read root's file.
  ::chmod(dir.path.c_str(), 0777);
  // The child sends the exception text through this pipe, and its exit status shows which way
  // LoadInstallConfig went.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // In the child: switch to user and group 65534, then load. Exit code 3 means the switch failed,
  // 1 means the load returned as if the file were missing, and 0 means it threw and the message
  // went into the pipe.
  if (child == 0) {
    ::close(pipeFds[0]);
    // setgid must come before setuid, because once the process is no longer root it cannot change
    // its group.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    // The child ends with _exit, so the forked copy of the test process runs no exit handlers and
    // flushes no streams it shares with the parent.
    try {
      LoadInstallConfig(file);
      ::_exit(1);
    } catch (const std::runtime_error& error) {
      const std::string text = error.what();
      (void)!::write(pipeFds[1], text.data(), text.size());
      ::_exit(0);
    }
  }
  ::close(pipeFds[1]);
  std::string message;
  char buffer[512];
  // The parent has closed its write end, so read returns 0 once the child exits; until then the
  // loop collects every chunk.
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: read as missing, 3: could not drop privileges";
  // The expected message is kConfigUnreadableText, then the path, then the text for EACCES in
  // brackets.
  EXPECT_EQ(message, std::string(kConfigUnreadableText) + file.string() + " (Permission denied)");
  // The bytes are unchanged and the folder holds only this file. Although the child may write to
  // the folder, no new config and no temporary file were left there.
  EXPECT_EQ(FileBytes(file), original);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1) << "no file left beside it";

  // Other failures to open or read: an input/output error, a folder in its place.
  for (int error : {EIO, EACCES, EMFILE}) {
    SCOPED_TRACE(error);
    // The second argument is called instead of opening the file. It returns -1 with errno set, so
    // each of these errors happens on demand; each must throw and leave the file's bytes as they
    // were.
    EXPECT_THROW(LoadInstallConfig(file, [error](const char*) { errno = error; return -1; }), std::runtime_error);
    EXPECT_EQ(FileBytes(file), original);
  }
  const fs::path folder = dir.path / "folder.conf";
  fs::create_directory(folder);
  // A folder at the config path must throw rather than be removed or replaced.
  EXPECT_THROW(LoadInstallConfig(folder), std::runtime_error);
  EXPECT_TRUE(fs::is_directory(folder));
  // The same file still loads when it can be read, so the throws above came from the injected
  // errors.
  EXPECT_EQ(LoadInstallConfig(file).Password, "kept");
}

// A settings key only four characters long makes the load throw rather than make a new key; the
// file keeps its bytes, so secrets sealed with the old key are not lost.
TEST(InstallConfigTest, DamagedSettingsKeyIsRefusedNotReplaced) {
  TempDir dir;
  const fs::path file = dir.path / "dialtrove.conf";
  const std::string original = "password = p\nsettings_key = 12ab\n";
  std::ofstream(file) << original;
  EXPECT_THROW(LoadInstallConfig(file), std::runtime_error);
  EXPECT_EQ(FileBytes(file), original);
}

// The config path is a symbolic link to another file. Saving replaces the link itself with a
// regular file rather than writing through it, so the target keeps "untouched".
TEST(InstallConfigTest, SavingNeverFollowsALinkAndLeavesNoTemporaryFile) {
  TempDir dir;
  const fs::path file = dir.path / "dialtrove.conf";
  const fs::path victim = dir.path / "victim";
  std::ofstream(victim) << "untouched";
  fs::create_symlink(victim, file);
  TInstallConfig config;
  config.Password = "pw";
  config.SettingsKey = std::string(64, 'b');
  SaveInstallConfig(file, config);
  EXPECT_FALSE(fs::is_symlink(file)) << "the link itself is replaced";
  EXPECT_EQ(FileBytes(victim), "untouched");
  EXPECT_EQ(LoadInstallConfig(file).Password, "pw");
  // Exactly two entries, the new file and the link's former target, so no temporary file is left
  // behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);
}

// Lines starting with # are skipped, spaces around keys and values are trimmed while inner spaces
// stay ("p w"), '=' needs no spaces around it, and engine = server sets UseServer.
TEST(InstallConfigTest, ReadsKeysAndRefusesMalformedLines) {
  TempDir dir;
  const fs::path file = dir.path / "dialtrove.conf";
  std::ofstream(file) << "# c\n user = BOB \npassword=p w\nadmin_password = s3\nengine = server\n";
  const TInstallConfig config = LoadInstallConfig(file);
  EXPECT_EQ(config.User, "BOB");
  EXPECT_EQ(config.Password, "p w");
  EXPECT_EQ(config.AdminPassword, "s3");
  EXPECT_TRUE(config.UseServer);

  // The stream truncates the file before writing. A line with no '=' makes the load throw.
  std::ofstream(file) << "user = A\npassword\n";
  EXPECT_THROW(LoadInstallConfig(file), std::runtime_error);
  // An engine value not accepted by the loader throws rather than falling back to a default.
  std::ofstream(file) << "engine = remote\n";
  EXPECT_THROW(LoadInstallConfig(file), std::runtime_error);
}

// Where each file is looked for, from the folder of the program file: an
// installation folder keeps everything below it; a program in <prefix>/bin
// beside <prefix>/lib/dialtrove/schemlift uses the packaged layout.
TEST(AppPathsTest, LayoutFollowsTheProgramFolder) {
  TempDir dir;
  const fs::path r = dir.path;
  // Makes a file and every folder above it; the layout depends only on whether these files exist.
  const auto make = [](const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
  };
  // Two packaged trees, each with schemlift under lib/dialtrove beside its bin: one under usr and
  // one under opt/dt.
  make(r / "usr" / "lib" / "dialtrove" / "schemlift");
  make(r / "opt" / "dt" / "lib" / "dialtrove" / "schemlift");
  make(r / "inst" / "bin" / "dialtrove");  // a folder named bin, but no lib/dialtrove beside it

  struct TCase {
    fs::path program;
    bool packaged;
    fs::path config, database, logs, tools, help, translations, newDatabase, lock;
  };
  // Expected paths for each program folder. A folder with no lib/dialtrove/schemlift beside it
  // keeps config, data, logs, tools, help and translations below itself. A packaged one spreads
  // them over etc, var/lib, var/log, lib and share.
  const TCase cases[] = {
      {r / "dist", false, r / "dist/dialtrove.conf", r / "dist/data/DIALTROVE.FDB", r / "dist/logs",
       r / "dist/tools", r / "dist/help", r / "dist/translations", r / "dist/data/DIALTROVE.FDB.NEW",
       r / "dist/logs/dialtrove.lock"},
      {r / "inst/bin", false, r / "inst/bin/dialtrove.conf", r / "inst/bin/data/DIALTROVE.FDB",
       r / "inst/bin/logs", r / "inst/bin/tools", r / "inst/bin/help", r / "inst/bin/translations",
       r / "inst/bin/data/DIALTROVE.FDB.NEW", r / "inst/bin/logs/dialtrove.lock"},
      // An unpacked package: etc/ and var/ beside its usr/, as / holds them for /usr.
      {r / "usr/bin", true, r / "etc/dialtrove/dialtrove.conf", r / "var/lib/dialtrove/data/DIALTROVE.FDB",
       r / "var/log/dialtrove", r / "usr/lib/dialtrove", r / "usr/share/doc/dialtrove/html",
       r / "usr/share/dialtrove/translations", r / "usr/share/dialtrove/data/DIALTROVE.FDB.NEW",
       r / "var/lib/dialtrove/dialtrove.lock"},
      {r / "opt/dt/bin", true, r / "opt/dt/etc/dialtrove/dialtrove.conf",
       r / "opt/dt/var/lib/dialtrove/data/DIALTROVE.FDB", r / "opt/dt/var/log/dialtrove",
       r / "opt/dt/lib/dialtrove", r / "opt/dt/share/doc/dialtrove/html", r / "opt/dt/share/dialtrove/translations",
       r / "opt/dt/share/dialtrove/data/DIALTROVE.FDB.NEW", r / "opt/dt/var/lib/dialtrove/dialtrove.lock"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.program.string());
    const TAppPaths paths = LayoutOf(c.program);
    // Packaged is set only where schemlift was found; inst/bin shows that a folder named bin is
    // not enough on its own.
    EXPECT_EQ(paths.Packaged.has_value(), c.packaged);
    EXPECT_EQ(paths.ConfigFile(), c.config);
    EXPECT_EQ(paths.DefaultDatabase(), c.database);
    EXPECT_EQ(paths.Logs(), c.logs);
    EXPECT_EQ(paths.Tools(), c.tools);
    EXPECT_EQ(paths.Help(), c.help);
    EXPECT_EQ(paths.Translations(), c.translations);
    EXPECT_EQ(paths.NewDatabase(), c.newDatabase);
    EXPECT_EQ(paths.LockFile(), c.lock);
    // The writable folders sit together: below the installation folder, or in var/lib.
    EXPECT_EQ(paths.Dump().parent_path(), c.database.parent_path().parent_path());
    EXPECT_EQ(paths.Archives().parent_path(), paths.Reports().parent_path());
  }

  // The packaged program makes its writable folders outside the read-only /usr.
  const TAppPaths packaged = LayoutOf(r / "usr/bin");
  // Only the writable folders are made, and the share tree under usr must stay absent.
  packaged.CreateWritableFolders();
  for (const char* folder : {"var/lib/dialtrove/data", "var/lib/dialtrove/dump", "var/lib/dialtrove/archives",
                             "var/lib/dialtrove/reports", "var/log/dialtrove", "etc/dialtrove"}) {
    EXPECT_TRUE(fs::is_directory(r / folder)) << folder;
  }
  EXPECT_FALSE(fs::exists(r / "usr/share/dialtrove"));
}

// A second TSingleInstance on the same lock fails while the first is alive. Once the first is
// destroyed at the end of the block, a new holder gets the lock. A lock in a folder that does not
// exist throws std::system_error rather than reporting Acquired as false.
TEST(SingleInstanceTest, SecondHolderIsRefusedUntilTheFirstEnds) {
  TempDir dir;
  const fs::path lock = dir.path / "dialtrove.lock";
  {
    TSingleInstance first(lock);
    EXPECT_TRUE(first.Acquired());
    TSingleInstance second(lock);
    EXPECT_FALSE(second.Acquired());
  }
  TSingleInstance again(lock);
  EXPECT_TRUE(again.Acquired());
  EXPECT_THROW(TSingleInstance(dir.path / "missing" / "x.lock"), std::system_error);
}

}  // namespace
}  // namespace app
