// isql-fb, the update tool's script runner and metadata extractor, shares
// database files with our connections and builds the same schema from the
// script files as the program does from its built-in copy.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "db/Database.h"
#include "db/EmbeddedEngine.h"
#include "tests/db/TempDatabase.h"

namespace {

namespace fs = std::filesystem;

struct TRun {
  int status;
  std::string output;
};

TRun RunShell(const std::string& command) {
  TRun run{-1, ""};
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  run.status = pclose(pipe);
  return run;
}

std::string Isql(const std::string& database, const std::string& arguments) {
  return "isql-fb -q -u DIALTROVE -p test " + arguments + " '" + database + "'";
}

// The extracted metadata without the lines naming the file itself.
std::string Metadata(const std::string& database) {
  const TRun run = RunShell(Isql(database, "-x"));
  EXPECT_EQ(run.status, 0) << run.output;
  return std::regex_replace(run.output, std::regex("[^\n]*" + database + "[^\n]*\n"), "");
}

class IsqlTest : public ::testing::Test {
 protected:
  void SetUp() override { db::PrepareEmbeddedEngine(); }
  dbtest::TTempDatabase temp_;
};

TEST_F(IsqlTest, ReadsTheDatabaseWhileOurConnectionIsOpen) {
  db::TDatabase ours = temp_.Connect();
  db::TTransaction tr(ours, db::kReadCommitted);
  db::ExecuteImmediate(tr, "insert into COMMAND values ('a215')");
  tr.CommitRetaining();  // our connection and transaction stay open

  const TRun run = RunShell("echo 'select COMMAND from COMMAND;' | " + Isql(temp_.Path(), ""));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("a215"), std::string::npos) << run.output;

  // And writes that our open connection then sees.
  const TRun write = RunShell("echo \"insert into COMMAND values ('b216'); commit;\" | " +
                         Isql(temp_.Path(), ""));
  EXPECT_EQ(write.status, 0) << write.output;
  db::TStatement count(tr, "select count(*) from COMMAND");
  count.Execute();
  ASSERT_TRUE(count.Fetch());
  EXPECT_EQ(count.Field(0), db::TValue(std::int64_t{2}));
}

TEST_F(IsqlTest, ScriptFilesBuildTheSameSchema) {
  const std::string path = (temp_.Folder() / "BYISQL.FDB").string();
  const TRun create = RunShell("echo \"create database '" + path +
                          "' page_size 8192 default character set UTF8;\" | isql-fb -q -u DIALTROVE");
  ASSERT_EQ(create.status, 0) << create.output;
  // The scripts build 004, then the patches in version order.
  std::vector<fs::path> scripts;
  for (const char* folder : {DT_SCHEMA_DIR, DT_SCHEMA_PATCH_DIR}) {
    std::vector<fs::path> found;
    if (fs::exists(folder)) {
      for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".sql") found.push_back(entry.path());
      }
    }
    std::sort(found.begin(), found.end());
    scripts.insert(scripts.end(), found.begin(), found.end());
  }
  ASSERT_FALSE(scripts.empty());
  // One isql run for all of them keeps the test quick.
  const fs::path all = temp_.Folder() / "all.sql";
  {
    std::ofstream out(all);
    for (const fs::path& script : scripts) out << "INPUT '" << script.string() << "';\n";
  }
  const TRun run = RunShell(Isql(path, "-i '" + all.string() + "'"));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "");
  const std::string expected = Metadata(temp_.Path());
  EXPECT_NE(expected.find("PROCEDURE RESET_PIN_CODE"), std::string::npos);
  EXPECT_EQ(Metadata(path), expected);
}

}  // namespace
