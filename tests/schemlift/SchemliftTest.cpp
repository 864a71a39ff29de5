// Runs the real schemlift program from a temporary installation folder
// (program, Patches, index) against real database files.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "common/ExecExtern.h"
#include "db/EmbeddedEngine.h"
#include "db/Schema.h"
#include "schemlift/PatchScramble.h"

namespace {

namespace fs = std::filesystem;

// Exit code and the separately captured standard output and error of one program run.
struct TRun {
  int code;
  std::string out;
  std::string err;
};

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The size check comes first, so the unsigned subtraction for the start position cannot wrap.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class SchemliftTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // isql-fb runs on the same engine folder as schemlift itself: with the
    // system's default one it would share lock files with a running server.
    db::PrepareEmbeddedEngine();
    // The static counter gives each test in one process its own folder, and the process id
    // separates concurrent processes.
    static std::atomic<int> counter{0};
    root_ = fs::temp_directory_path() / ("dt-schemlift-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    fs::remove_all(root_);
    fs::create_directories(root_ / "tools" / "Patches");
    // The program is copied into tools, beside the Patches folder that AddPatch fills and where
    // the index patches.ini is expected.
    fs::copy_file(SCHEMLIFT_PROGRAM, root_ / "tools" / "schemlift");
  }
  void TearDown() override { fs::remove_all(root_); }

  // A new database with the given DDL.
  fs::path CreateDatabase(const std::string& name, const std::string& ddl = "") {
    const fs::path database = root_ / name;
    const fs::path script = root_ / (name + ".create.sql");
    // The database path is written into the CREATE DATABASE statement. The trailing COMMIT makes
    // the given DDL part of the stored schema. With the default empty DDL, two databases made here
    // have the same schema.
    std::ofstream(script) << "CREATE DATABASE '" << database.string()
                          << "' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;\n"
                          << ddl << "\nCOMMIT;\n";
    std::string output;
    common::TRunOptions options;
    options.output = &output;
    options.errors = &output;
    // With -bail, isql-fb stops at the first failing statement. Output and errors go to one
    // string, so a failure message shows both in order.
    EXPECT_EQ(common::RunAndWait({"isql-fb", "-q", "-bail", "-i", script.string()}, options), 0) << output;
    return database;
  }

  // "isql-fb -x" prints the database's DDL. Tests search it for "CREATE TABLE <name> " with a
  // trailing blank, so that T3 does not match T34.
  std::string Metadata(const fs::path& database) {
    std::string output;
    common::TRunOptions options;
    options.output = &output;
    EXPECT_EQ(common::RunAndWait({"isql-fb", "-x", database.string(), "-u", "SYSDBA"}, options), 0);
    return output;
  }

  void AddPatch(const std::string& file, const std::string& text) {
    const fs::path path = root_ / "tools" / "Patches" / file;
    fs::create_directories(path.parent_path());
    // Binary mode writes the patch bytes exactly as given.
    std::ofstream(path, std::ios::binary) << text;
  }

  TRun Run(const std::vector<std::string>& args) {
    // The copied program's path becomes the first argument, followed by the test's switches.
    std::vector<std::string> argv{(root_ / "tools" / "schemlift").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    TRun run{};
    common::TRunOptions options;
    options.output = &run.out;
    options.errors = &run.err;
    run.code = common::RunAndWait(argv, options);
    return run;
  }

  // A database at a registered version.
  fs::path DatabaseAt(const std::string& name, const std::string& version, const std::string& ddl) {
    const fs::path database = CreateDatabase(name, ddl);
    const TRun run = Run({"-db", database.string(), "-r", version});
    EXPECT_EQ(run.out, "Registered new version " + version + "\n") << run.err;
    return database;
  }

  fs::path root_;
};

TEST_F(SchemliftTest, UsageAndBadArgumentsEndWith255) {
  const TRun usage = Run({});
  EXPECT_EQ(usage.code, 255);
  // rfind with position 0 only matches at the start, so this is a prefix test.
  EXPECT_EQ(usage.out.rfind("Versioning and update utility for InterBase/Firebird databases.\nv2.0 ", 0), 0u);
  EXPECT_TRUE(EndsWith(usage.out,
                       "\n\nUSAGE:\n"
                       "  schemlift  -db <database> [-h[ost] <host name>]\n"
                       "            [-u[sername] <username> -p[assword] <password>]\n"
                       "            [-t[arget] <version>]\n"
                       "            [-r[egister] <new version>]\n"
                       "            [-b[ackup]]\n"))
      << usage.out;

  struct TCase {
    std::vector<std::string> args;
    std::string err;
  };
  // An empty value counts as a missing value, and switch names are case-sensitive. x.fdb does not
  // exist, yet every case reports an argument error with 255, so the arguments, including the
  // version name, are checked before the database file is looked for.
  const TCase cases[] = {
      {{"-db"}, "Please specify a value for switch -db.\n"},
      {{"-db", ""}, "Please specify a value for switch -db.\n"},
      {{"-db", "x.fdb", "-h"}, "Please specify a value for switch -host.\n"},
      {{"-db", "x.fdb", "-username"}, "Please specify a value for switch -username.\n"},
      {{"-db", "x.fdb", "-p", ""}, "Please specify a value for switch -password.\n"},
      {{"-db", "x.fdb", "-t"}, "Please specify a value for switch -target.\n"},
      {{"-db", "x.fdb", "-r"}, "Please specify a value for switch -register.\n"},
      {{"-x"}, "Unknown parameter -x.\n"},
      {{"-db", "x.fdb", "-DB", "y.fdb"}, "Unknown parameter -DB.\n"},
      {{"-db", "x.fdb", "-backup", "extra"}, "Unknown parameter extra.\n"},
      {{"-db", "x.fdb", "-t", "../../etc"}, "Invalid version name ../../etc.\n"},
  };
  for (const TCase& c : cases) {
    const TRun run = Run(c.args);
    EXPECT_EQ(run.code, 255) << c.err;
    EXPECT_EQ(run.err, c.err);
  }
}

TEST_F(SchemliftTest, MissingDatabaseFileEndsWith2AlsoWithAHost) {
  const std::string missing = (root_ / "missing.fdb").string();
  // The relative name "dt-missing.fdb" is reported as the full path under the current directory.
  const std::string relative = (fs::current_path() / "dt-missing.fdb").string();
  const std::vector<std::string> cases[] = {
      {"-db", missing},
      {"-db", missing, "-host", "localhost", "-t", "004"},
      {"-db", "dt-missing.fdb"},
  };
  for (const auto& args : cases) {
    const TRun run = Run(args);
    EXPECT_EQ(run.code, 2);
    // Even with -host, a missing local file gives exit code 2 and the same message.
    EXPECT_EQ(run.err, "Error: File not found: " + (args[1] == missing ? missing : relative) + ".\n");
  }
}

TEST_F(SchemliftTest, VersionIsKnownByItsChecksum) {
  const fs::path empty = CreateDatabase("empty.fdb");
  const std::string db = empty.string();
  const fs::path index = root_ / "tools" / "Patches" / "patches.ini";

  TRun run = Run({"-db", db});
  // A schema whose checksum is not in the index gives exit code 6.
  EXPECT_EQ(run.code, 6);
  EXPECT_EQ(run.err, "Unknown database version.\n");

  run = Run({"-db", db, "-r", "000"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, "Registered new version 000\n");
  // The index did not exist before; the first registration creates it with [Versions] on its first
  // line.
  EXPECT_EQ(ReadText(index).rfind("[Versions]\n000=", 0), 0u) << ReadText(index);

  run = Run({"-db", db});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, "Current version: 000\n");

  // A checksum already in the index keeps its name; -register only reports it and still exits with
  // 0.
  run = Run({"-db", db, "-register", "005"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, "Already registered as version 000\n");

  // A database created elsewhere with the same schema has the same version.
  run = Run({"-db", CreateDatabase("other.fdb").string(), "-t", "000"});
  EXPECT_EQ(run.code, 4);
  EXPECT_EQ(run.out, "Current version: 000\nDatabase version is already 000.\n");

  // No patch file leads to 004 from 000, so the run ends with 3.
  run = Run({"-db", db, "-t", "004"});
  EXPECT_EQ(run.code, 3);
  EXPECT_EQ(run.err, "Necessary patch file(s) not found.\n");

  const fs::path notADatabase = root_ / "notes.fdb";
  std::ofstream(notADatabase) << "not a database\n";
  run = Run({"-db", notADatabase.string()});
  EXPECT_EQ(run.code, 5);
  // A file that is not a database ends with 5. The error text has more in front of the final line,
  // which the size check confirms.
  EXPECT_TRUE(EndsWith(run.err, "\nFailed retrieving version checksum.\n")) << run.err;
  EXPECT_GT(run.err.size(), std::string("\nFailed retrieving version checksum.\n").size());
}

TEST_F(SchemliftTest, UpdatesFrom003To004InOneRun) {
  const std::string v3 = "CREATE TABLE T3 (A INTEGER);\n";
  const std::string v4 = "CREATE TABLE T4 (B VARCHAR(10));\n";
  // The reference database registers 004 under the checksum of the schema that the patch produces
  // from v3.
  DatabaseAt("reference.fdb", "004", v3 + v4);
  const std::string db = DatabaseAt("old.fdb", "003", v3).string();
  AddPatch("004/003.sql", v4);

  TRun run = Run({"-db", db, "-t", "004"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "Current version: 003\nDatabase version changed from 003 to 004.\n");
  // Without -b, no ".old" copy is left next to the database.
  EXPECT_FALSE(fs::exists(db + ".old"));

  run = Run({"-db", db, "-t", "004"});
  EXPECT_EQ(run.code, 4);
  EXPECT_EQ(run.out, "Current version: 004\nDatabase version is already 004.\n");
}

TEST_F(SchemliftTest, ShorterChainWinsAndRegisteredNameIsTheCurrentVersion) {
  const std::string db = CreateDatabase("chain.fdb").string();
  AddPatch("002/001.sql", "CREATE TABLE T2 (A INTEGER);\n");
  AddPatch("003/002.sql", "CREATE TABLE T3 (A INTEGER);\n");
  AddPatch("004/003.sql", "CREATE TABLE T34 (A INTEGER);\n");
  AddPatch("004/002.sql", "CREATE TABLE T24 (A INTEGER);\n");

  // With -r and -t in one run, the new registration replaces the "Current version" line. The chain
  // uses 004/002.sql, two patches instead of three.
  TRun run = Run({"-db", db, "-r", "001", "-t", "004"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out,
            "Registered new version 001\n"
            "Database version changed from 001 to 002.\n"
            "Database version changed from 002 to 004.\n");
  const std::string metadata = Metadata(db);
  EXPECT_NE(metadata.find("CREATE TABLE T24 "), std::string::npos);
  // T3 is missing because the patch from 003 was never applied.
  EXPECT_EQ(metadata.find("CREATE TABLE T3 "), std::string::npos);

  // Registering a name for a checksum known under another one keeps the index
  // as it is but updates from the given name.
  EXPECT_EQ(Run({"-db", db, "-r", "004"}).out, "Registered new version 004\n");
  AddPatch("006/005.sql", "CREATE TABLE T6 (A INTEGER);\n");
  // The checksum is already known as 004, yet the update starts from the given name 005. It uses
  // 006/005.sql, and 005 is never written to the index.
  run = Run({"-db", db, "-r", "005", "-t", "006"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "Already registered as version 004\nDatabase version changed from 005 to 006.\n");
  EXPECT_EQ(ReadText(root_ / "tools" / "Patches" / "patches.ini").find("005"), std::string::npos);
}

TEST_F(SchemliftTest, ScrambledPatchWinsAndStaysScrambled) {
  const std::string db = DatabaseAt("old.fdb", "003", "CREATE TABLE T3 (A INTEGER);").string();
  AddPatch("004/003.sql", "CREATE TABLE BROKEN (;\n");
  // The ".sql" holds broken SQL, so the run can only succeed if the scrambled ".dat" is the file
  // that is used.
  AddPatch("004/003.dat", "CREATE TABLE T4 (A INTEGER);\n");
  const fs::path dat = root_ / "tools" / "Patches" / "004" / "003.dat";
  schemlift::ScramblePatchFile(dat);
  const std::string scrambled = ReadText(dat);

  const TRun run = Run({"-db", db, "-t", "004", "-b"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "Current version: 003\nDatabase version changed from 003 to 004.\n");
  EXPECT_NE(Metadata(db).find("CREATE TABLE T4 "), std::string::npos);
  // The run reads the ".dat" without leaving it changed on disk.
  EXPECT_EQ(ReadText(dat), scrambled);
  // The backup is the database as it was.
  EXPECT_EQ(Run({"-db", db + ".old"}).out, "Current version: 003\n");
}

TEST_F(SchemliftTest, FailingPatchFailsTheRunAndBackupRestoresTheFile) {
  const std::string v3 = "CREATE TABLE T3 (A INTEGER);";
  DatabaseAt("registered.fdb", "003", v3);
  // The first statement succeeds, the second fails and the third comes after the failure, so the
  // metadata shows where the run stopped.
  AddPatch("004/003.sql", "CREATE TABLE T4 (A INTEGER);\nCREATE TABLE BAD (;\nCREATE TABLE T5 (A INTEGER);\n");
  for (const bool backup : {false, true}) {
    const std::string name = backup ? "backup.fdb" : "plain.fdb";
    const std::string db = CreateDatabase(name, v3).string();
    std::vector<std::string> args{"-db", db, "-t", "004"};
    if (backup) args.push_back("-b");

    const TRun run = Run(args);
    // A failing patch gives exit code 1 in both modes. Only the current-version line reaches
    // standard output.
    EXPECT_EQ(run.code, 1) << name;
    EXPECT_EQ(run.out, "Current version: 003\n") << name;
    EXPECT_NE(run.err.find("SQLSTATE"), std::string::npos) << run.err;  // the runner's own text
    EXPECT_TRUE(EndsWith(run.err, "\nFailed applying update.\n")) << run.err;

    const std::string metadata = Metadata(db);
    EXPECT_EQ(metadata.find("CREATE TABLE T5 "), std::string::npos) << name;  // stopped at the error
    if (backup) {
      // With -b, the failed update is undone: T4 is gone, the version is again 003 and the ".old"
      // copy no longer exists.
      EXPECT_EQ(metadata.find("CREATE TABLE T4 "), std::string::npos);
      EXPECT_EQ(Run({"-db", db}).out, "Current version: 003\n");
      EXPECT_FALSE(fs::exists(db + ".old"));
    } else {
      // Without -b, the statement that ran before the failure stays in the database.
      EXPECT_NE(metadata.find("CREATE TABLE T4 "), std::string::npos);
    }
  }
}

// The installation's patches bring a database made by an older version (004,
// the schema scripts alone) to the current version, with the same metadata as
// the installation's new database.
TEST_F(SchemliftTest, InstalledPatchesBringA004DatabaseToTheCurrentVersion) {
  // The installation's Patches folder, index included, replaces the empty one created by SetUp.
  fs::copy(fs::path(DT_NEW_DATABASE_DIR) / "tools" / "Patches", root_ / "tools" / "Patches",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  const fs::path current = root_ / "new.fdb";
  fs::copy_file(fs::path(DT_NEW_DATABASE_DIR) / "data" / "DIALTROVE.FDB.NEW", current);

  std::vector<fs::path> scripts;
  for (const auto& entry : fs::directory_iterator(DT_SCHEMA_DIR)) {
    if (entry.path().extension() == ".sql") scripts.push_back(entry.path());
  }
  // Sorting by path makes the INPUT order follow the script names.
  std::sort(scripts.begin(), scripts.end());
  const fs::path old = root_ / "old.fdb";
  const fs::path script = root_ / "old.create.sql";
  {
    std::ofstream out(script);
    // The scripts run as the user named here, and later runs pass the same user with -u.
    out << "CREATE DATABASE '" << old.string() << "' USER 'DIALTROVE' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;\n";
    for (const fs::path& file : scripts) out << "INPUT '" << file.string() << "';\n";
    out << "COMMIT;\n";
  }
  std::string output;
  common::TRunOptions options;
  options.output = &output;
  options.errors = &output;
  ASSERT_EQ(common::RunAndWait({"isql-fb", "-q", "-bail", "-i", script.string()}, options), 0) << output;

  const std::string version(db::kSchemaVersion);
  // Before updating, the database built from the schema scripts alone must already be recognized
  // as 004.
  EXPECT_EQ(Run({"-db", old.string(), "-u", "DIALTROVE"}).out, "Current version: 004\n");
  const TRun run = Run({"-db", old.string(), "-u", "DIALTROVE", "-t", version});
  // The update run's output is printed only when the version after it is wrong.
  EXPECT_EQ(Run({"-db", old.string(), "-u", "DIALTROVE"}).out, "Current version: " + version + "\n")
      << run.out << run.err;
  // The metadata names the file it came from; everything else must agree.
  const auto withoutFile = [this](const fs::path& database) {
    std::string text = Metadata(database);
    const std::size_t at = text.find(database.string());
    // Only the first occurrence of the database's own path is removed from the extracted metadata.
    if (at != std::string::npos) text.erase(at, database.string().size());
    return text;
  };
  // EXPECT_TRUE on a comparison reports a failure without printing both long metadata texts.
  EXPECT_TRUE(withoutFile(old) == withoutFile(current));
}

}  // namespace
