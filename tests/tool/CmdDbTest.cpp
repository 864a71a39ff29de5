// dialtrove-tool db-create and setting, run as the program they are.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/InstallConfig.h"
#include "db/Database.h"
#include "pbx/SecretBox.h"
#include "tests/db/TempDatabase.h"

namespace {

// Exit status and standard output of one run of the tool. The status stays -1 when the run could
// not be started or did not end by exiting.
struct TRun {
  int status;
  std::string out;
};

// Runs DT_TOOL through the shell with the arguments pasted in as they are, so callers wrap paths
// in single quotes. Standard error is discarded, and all of standard output is read to end of
// stream before pclose reaps the child.
TRun Tool(const std::string& arguments) {
  TRun run{-1, ""};
  FILE* pipe = popen((std::string(DT_TOOL) + " " + arguments + " 2>/dev/null").c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  const int status = pclose(pipe);
  // Only a normal exit yields its code; a child ended by a signal reports -1, which no expectation
  // in these tests accepts.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(CmdDbTest, FirebirdEnvPrintsBothVariablesForAShell) {
  const std::filesystem::path folder = dbtest::MakeTempFolder();
  // The folder name holds a single quote and a space, so the tool's export lines have to quote
  // them for eval to give the path back unchanged. The folder is only named, never created.
  const std::filesystem::path root = folder / "it's here";
  const TRun run = Tool("firebird-env");
  ASSERT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("export FIREBIRD='"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("export FIREBIRD_LOCK='"), std::string::npos) << run.out;
  // A shell reading the lines gets the folders back, quotes and all.
  FILE* pipe = popen(("DIALTROVE_FIREBIRD_ROOT=\"" + root.string() + "\" sh -c 'eval \"$(" +
                      std::string(DT_TOOL) + " firebird-env)\" && printf %s \"$FIREBIRD_LOCK\"'")
                         .c_str(),
                     "r");
  // The inner shell gets the root through DIALTROVE_FIREBIRD_ROOT, evaluates the tool's own output
  // and prints FIREBIRD_LOCK with no trailing newline, so the bytes read compare directly with the
  // path.
  ASSERT_NE(pipe, nullptr);
  char buffer[4096];
  // A single read of up to 4096 bytes is taken as enough for one path.
  const std::size_t n = fread(buffer, 1, sizeof buffer, pipe);
  pclose(pipe);
  EXPECT_EQ(std::string(buffer, n), (root / "lock").string());
  std::filesystem::remove_all(folder);
}

TEST(CmdDbTest, DbCreateMakesANewDatabaseAndNeverOverwrites) {
  const std::filesystem::path folder = dbtest::MakeTempFolder();
  const std::string path = (folder / "DIALTROVE.FDB.NEW").string();
  // The first run creates the file under a name that did not exist yet.
  EXPECT_EQ(Tool("db-create '" + path + "'").status, 0);
  {
    db::TDatabase database({path, "DIALTROVE", ""});
    db::TTransaction tr(database, db::kReadCommitted);
    // A Tariff row in SCRIPT shows that the new file carries the schema with its starting rows,
    // not an empty database.
    db::TStatement s(tr, "select NAME from SCRIPT");
    s.Execute();
    ASSERT_TRUE(s.Fetch());
    EXPECT_EQ(s.Field(0), db::TValue(std::string("Tariff")));
    // A marker row that a second create would lose if it replaced the file.
    db::ExecuteImmediate(tr, "insert into COMMAND values ('kept')");
    tr.Commit();
  }
  // Exit 1 on an existing file; the count below proves the marker survived.
  EXPECT_EQ(Tool("db-create '" + path + "'").status, 1);
  db::TDatabase database({path, "DIALTROVE", ""});
  db::TTransaction tr(database, db::kReadCommitted);
  db::TStatement s(tr, "select count(*) from COMMAND");
  s.Execute();
  ASSERT_TRUE(s.Fetch());
  EXPECT_EQ(s.Field(0), db::TValue(std::int64_t{1}));
  tr.Commit();
  database.Close();
  std::filesystem::remove_all(folder);
}

TEST(CmdDbTest, SettingReadsAndWrites) {
  dbtest::TTempDatabase temp;
  const std::string db = "--db '" + temp.Path() + "' ";
  struct TCase {
    const char* arguments;
    int status;
    const char* out;
  };
  // The cases run in order against one database, so each read sees the writes before it. The first
  // read gives an empty line before any write, a write prints nothing, and a later read gives the
  // value with a newline. A lower-case section name finds no value, and a section without a key is
  // a usage error (2).
  const TCase cases[] = {
      {"Prices vat", 0, "\n"},
      {"Prices vat '1 80'", 0, ""},
      {"Prices vat", 0, "1 80\n"},
      {"prices vat", 0, "\n"},
      {"Receiver", 2, ""},
  };
  for (const TCase& c : cases) {
    const TRun run = Tool("setting " + db + c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments;
    EXPECT_EQ(run.out, c.out) << c.arguments;
  }

  // A write that cannot be stored is an error for the caller of the tool.
  db::TDatabase holder = temp.Connect();
  db::TTransaction tr(holder, db::kReadCommitted);
  // This open transaction's uncommitted update of the vat row keeps the tool's write of the same
  // row from being stored, so the tool exits 1. After the rollback, the value written by the cases
  // is still what reads back.
  db::ExecuteImmediate(tr, "update INI set INI_VALUE = '1' where INI_KEY = 'vat'");
  EXPECT_EQ(Tool("setting " + db + "Prices vat 250").status, 1);
  tr.Rollback();
  EXPECT_EQ(Tool("setting " + db + "Prices vat").out, "1 80\n");
}

// What a copy of the database shows of a setting: the INI row itself.
std::string StoredRow(const std::string& path, const std::string& section, const std::string& key) {
  // Reads INI_VALUE straight from the file instead of through the tool, so the test sees exactly
  // what was stored. "<no row>" tells a missing row apart from an empty value.
  db::TDatabase database({path, "DIALTROVE", ""});
  db::TTransaction tr(database, db::kReadCommitted);
  db::TStatement s(tr, "select INI_VALUE from INI where INI_SECTION = :S and INI_KEY = :K");
  s.Set("S", section).Set("K", key);
  s.Execute();
  std::string value = s.Fetch() ? db::AsString(s.Field(0)) : std::string("<no row>");
  tr.Commit();
  database.Close();
  return value;
}

TEST(CmdDbTest, SecretSettingsAreStoredSealedWithTheInstallationsKey) {
  // An installation: dialtrove.conf beside the data/ folder of the database.
  const std::filesystem::path install = dbtest::MakeTempFolder();
  std::filesystem::create_directory(install / "data");
  const std::string path = (install / "data" / "DIALTROVE.FDB").string();
  // The database lies in data/, with dialtrove.conf expected one folder up, and no conf file
  // exists yet.
  std::filesystem::copy_file(dbtest::SchemaTemplate(), path);
  const std::string db = "--db '" + path + "' ";

  // Without the installation's key a secret is not stored at all.
  EXPECT_EQ(Tool("setting " + db + "DefinitySerialTerminal login_pass s3cret").status, 1);
  EXPECT_EQ(StoredRow(path, "DefinitySerialTerminal", "login_pass"), "<no row>");

  // After this load the same write succeeds, and config.SettingsKey is the key the stored value
  // opens with.
  const app::TInstallConfig config = app::LoadInstallConfig(install / "dialtrove.conf");
  ASSERT_EQ(Tool("setting " + db + "DefinitySerialTerminal login_pass s3cret").status, 0);
  const std::string stored = StoredRow(path, "DefinitySerialTerminal", "login_pass");
  // The stored text counts as sealed, does not contain the plain secret, and opens with the
  // installation's key; reading through the tool prints the opened value.
  EXPECT_TRUE(pbx::IsSealed(stored)) << stored;
  EXPECT_EQ(stored.find("s3cret"), std::string::npos);
  EXPECT_EQ(pbx::OpenSecret(stored, config.SettingsKey), std::optional<std::string>("s3cret"));
  EXPECT_EQ(Tool("setting " + db + "DefinitySerialTerminal login_pass").out, "s3cret\n");
  // The mail server's password the same way.
  ASSERT_EQ(Tool("setting " + db + "Mail password 'm@il pw'").status, 0);
  const std::string mailPassword = StoredRow(path, "Mail", "password");
  EXPECT_TRUE(pbx::IsSealed(mailPassword)) << mailPassword;
  EXPECT_EQ(pbx::OpenSecret(mailPassword, config.SettingsKey), std::optional<std::string>("m@il pw"));

  // Another installation's file given with --conf: sealed with its key.
  const std::filesystem::path other = dbtest::MakeTempFolder() / "other.conf";
  const app::TInstallConfig otherConfig = app::LoadInstallConfig(other);
  // --conf makes the tool seal with the key of that other file instead of the one beside the
  // database.
  ASSERT_EQ(Tool("setting " + db + "--conf '" + other.string() + "' SiemensTcpTerminal login_pass 'pa ss'").status, 0);
  const std::string siemens = StoredRow(path, "SiemensTcpTerminal", "login_pass");
  EXPECT_EQ(siemens.find("pa ss"), std::string::npos);
  EXPECT_EQ(pbx::OpenSecret(siemens, otherConfig.SettingsKey), std::optional<std::string>("pa ss"));
  // Read without --conf, the tool uses the installation's own key, which cannot open this value,
  // so it exits 1.
  EXPECT_EQ(Tool("setting " + db + "SiemensTcpTerminal login_pass").status, 1) << "not this installation's key";

  // Other settings stay as they are written.
  ASSERT_EQ(Tool("setting " + db + "DefinitySerialTerminal login_name admin").status, 0);
  EXPECT_EQ(StoredRow(path, "DefinitySerialTerminal", "login_name"), "admin");
  std::filesystem::remove_all(install);
  std::filesystem::remove_all(other.parent_path());
}

}  // namespace

namespace {

// dialtrove-tool format tells the format in force the way the formats window
// marks it: by the list's name, the built-in default, or neither.
TEST(CmdDbTest, FormatNamesTheFormatInForce) {
  const std::filesystem::path folder = dbtest::MakeTempFolder();
  const std::string path = (folder / "DIALTROVE.FDB").string();
  // A fresh database, so nothing is stored under Receiver before the first case.
  ASSERT_EQ(Tool("db-create '" + path + "'").status, 0);
  const std::string panasonic = "Panasonic KX-TDA/TDE/NS SMDR A (dd/mm/yy)";
  std::string panasonicText;
  {
    db::TDatabase database({path, "DIALTROVE", ""});
    db::TTransaction tr(database, db::kReadCommitted);
    // The list's stored text for the named format, used as the second case's value so the tool can
    // match it against the list.
    db::TStatement s(tr, "select TEXT from CALL_STRING_SCHEMA where NAME = :NAME");
    s.Set("NAME", panasonic);
    s.Execute();
    ASSERT_TRUE(s.Fetch());
    panasonicText = db::AsString(s.Field(0));
    tr.Commit();
  }
  struct TCase {
    const char* name;
    std::string stored;  // "Receiver"/"schema_text"; empty: none
    std::string firstLine;
  };
  // The cases share one database and run in order. Each stored text replaces the one before, and
  // an empty stored value writes nothing.
  const TCase cases[] = {
      {"nothing stored", "", "Raw data format in force: the built-in default"},
      {"a ready format", panasonicText, "Raw data format in force: " + panasonic},
      {"a text the list does not hold", "[NUMBER:10][EXTENSION:4]\\r\\n",
       "Raw data format in force: a format that is not in the list"},
      // The program keeps the default when the stored text does not load.
      {"a stored text that does not load", "[NUMBER:", "Raw data format in force: the built-in default"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.stored.empty()) {
      std::string quoted;  // for the shell: a quote ends, is escaped, begins again
      // Each single quote becomes quote, backslash-quote, quote, so the whole text stays one shell
      // argument inside the outer single quotes.
      for (const char ch : c.stored) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
      ASSERT_EQ(Tool("setting --db '" + path + "' Receiver schema_text '" + quoted + "'").status, 0);
    }
    const TRun run = Tool("format --db '" + path + "'");
    ASSERT_EQ(run.status, 0);
    // Only the first line is compared; the rest of the output is checked once after the loop.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), c.firstLine) << run.out;
  }
  // The canonical text and the record length follow.
  const TRun run = Tool("format --db '" + path + "'");
  // After the last case the built-in default is in force, and the output is expected to hold a
  // line reading just 81.
  EXPECT_NE(run.out.find("\n81\n"), std::string::npos) << run.out;
  std::filesystem::remove_all(folder);
}

}  // namespace
