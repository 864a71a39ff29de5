#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/CommandLine.h"
#include "app/InstallConfig.h"
#include "app/SingleInstance.h"

namespace app {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  TempDir() {
    char pattern[] = "/tmp/dt-app-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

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
    SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
    const TCommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.Delay, c.delay);
    EXPECT_EQ(line.Database, c.db ? std::optional<std::string>(c.db) : std::nullopt);
    EXPECT_EQ(line.Host, c.host ? std::optional<std::string>(c.host) : std::nullopt);
    EXPECT_EQ(line.Warnings, c.warnings);
  }
  EXPECT_TRUE(ParseCommandLine({"--headless"}).Headless);
  EXPECT_EQ(ParseCommandLine({"-LANG", "bg"}).Language, "bg");
  const TCommandLine french = ParseCommandLine({"-lang", "fr", "-delay", "1"});
  EXPECT_EQ(french.Language, std::nullopt);
  EXPECT_EQ(french.Delay, 1);
  EXPECT_EQ(french.Warnings, std::vector<std::string>{"Unknown language fr (bg or en)"});
}

TEST(InstallConfigTest, MissingFileIsCreatedPrivateWithAPassword) {
  TempDir dir;
  const fs::path file = dir.path / "dialtrove.conf";
  const TInstallConfig first = LoadInstallConfig(file);
  EXPECT_EQ(first.User, "DIALTROVE");
  EXPECT_EQ(first.Password.size(), 8u);
  EXPECT_FALSE(first.UseServer);
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The generated password and settings key are kept, not made anew at every start.
  EXPECT_EQ(first.SettingsKey.size(), 64u);
  EXPECT_EQ(LoadInstallConfig(file).Password, first.Password);
  EXPECT_EQ(LoadInstallConfig(file).SettingsKey, first.SettingsKey);
}

TEST(InstallConfigTest, OlderFileGetsASettingsKeyAndStaysPrivate) {
  TempDir dir;
  const fs::path file = dir.path / "dialtrove.conf";
  std::ofstream(file) << "user = BOB\npassword = pw\n";
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
  const TInstallConfig config = LoadInstallConfig(file);
  EXPECT_EQ(config.SettingsKey.size(), 64u);
  EXPECT_EQ(config.Password, "pw");
  const TInstallConfig again = LoadInstallConfig(file);
  EXPECT_EQ(again.SettingsKey, config.SettingsKey);
  EXPECT_EQ(again.User, "BOB");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(InstallConfigTest, ReadsKeysAndRefusesMalformedLines) {
  TempDir dir;
  const fs::path file = dir.path / "dialtrove.conf";
  std::ofstream(file) << "# c\n user = BOB \npassword=p w\nadmin_password = s3\nengine = server\n";
  const TInstallConfig config = LoadInstallConfig(file);
  EXPECT_EQ(config.User, "BOB");
  EXPECT_EQ(config.Password, "p w");
  EXPECT_EQ(config.AdminPassword, "s3");
  EXPECT_TRUE(config.UseServer);

  std::ofstream(file) << "user = A\npassword\n";
  EXPECT_THROW(LoadInstallConfig(file), std::runtime_error);
  std::ofstream(file) << "engine = remote\n";
  EXPECT_THROW(LoadInstallConfig(file), std::runtime_error);
}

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
