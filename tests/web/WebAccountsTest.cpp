// Accounts of the web view: the store and dialtrove-tool web-user.
#include <gtest/gtest.h>

#include "tests/db/TempDatabase.h"
#include "tests/reports/CallsFixture.h"
#include "tests/tool/RunTool.h"
#include "web/WebAccounts.h"

namespace {

// Each test gets its own temporary database filled with the report fixture. Tool runs the real
// command line against that same database file, and Stored reads back raw columns to check what
// was written.
class WebAccountsTest : public ::testing::Test {
 protected:
  // FillFixture supplies the groups "A" and "Grp'Q" that Add checks requested groups against; a
  // group missing from it, such as "No such", is refused.
  void SetUp() override {
    database_ = temp_.Connect();
    reportstest::FillFixture(database_);
  }
  // Prepends the subcommand and database, so Tool({"list"}) runs DT_TOOL web-user --db <path> list
  // inside the temporary folder, with input as its standard input.
  tooltest::TRun Tool(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {"web-user", "--db", temp_.Path()});
    return tooltest::RunProgram(DT_TOOL, args, temp_.Folder(), input);
  }
  // Returns the first column of every row as text, one per line; count(*) on an empty table gives
  // "0\n". It opens its own read-committed transaction, so it sees what the tool process or
  // TWebAccounts has committed.
  std::string Stored(const std::string& sql) {
    db::TTransaction tr(database_, db::kReadCommitted);
    db::TStatement select(tr, sql);
    select.Execute();
    std::string out;
    while (select.Fetch()) out += db::AsString(select.Field(0)) + "\n";
    return out;
  }
  dbtest::TTempDatabase temp_;
  db::TDatabase database_;
};

TEST_F(WebAccountsTest, PasswordsAndTokensOpenOnlyTheirAccount) {
  // The 1000 given to the constructor is the figure the stored password digest is checked to start
  // with below.
  web::TWebAccounts accounts(database_, 1000);
  // The duplicate "A" is dropped while the first-seen order is kept, which gives {"A", "Grp'Q"}.
  accounts.Add("anna", web::TRole::kViewer, {"A", "Grp'Q", "A"}, "s3cret");
  accounts.Add("boss", web::TRole::kAdmin, {}, "other");
  const auto anna = accounts.CheckPassword("anna", "s3cret");
  ASSERT_TRUE(anna);
  EXPECT_EQ(anna->role, web::TRole::kViewer);
  EXPECT_EQ(anna->groups, (std::vector<std::string>{"A", "Grp'Q"}));
  // A viewer's restriction is its own groups; the admin's, checked below, is empty.
  EXPECT_EQ(anna->Restriction(), anna->groups);
  EXPECT_FALSE(accounts.CheckPassword("anna", "S3cret"));
  EXPECT_FALSE(accounts.CheckPassword("anna", ""));
  EXPECT_FALSE(accounts.CheckPassword("nobody", "s3cret"));
  EXPECT_TRUE(accounts.CheckPassword("boss", "other")->Restriction().empty());

  const std::string token = accounts.NewToken("anna");
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(accounts.CheckToken(token)->name, "anna");
  std::string wrong = token;
  // Choosing 'b' only when the first character is 'a' guarantees a different token of the same
  // length.
  wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
  EXPECT_FALSE(accounts.CheckToken(wrong));
  // Only the digest is kept, and the password as a salted PBKDF2 digest.
  EXPECT_EQ(Stored("select DIGEST from WEB_TOKEN"), web::Sha256Hex(token) + "\n");
  // rfind with position 0 only matches at the start, so this is a prefix test on the stored
  // digest.
  EXPECT_EQ(Stored("select PASSWORD_DIGEST from WEB_USER where NAME = 'anna'").rfind("PBKDF2-SHA256$1000$", 0), 0u);

  // Removing the account ends its tokens.
  EXPECT_TRUE(accounts.Remove("anna"));
  // A second Remove finds nothing to remove and reports false instead of throwing.
  EXPECT_FALSE(accounts.Remove("anna"));
  EXPECT_FALSE(accounts.CheckToken(token));
  EXPECT_EQ(Stored("select count(*) from WEB_TOKEN"), "0\n");
}

// Each refused call throws TWebAccountError: a duplicate name, an unknown group, an empty name, a
// 51-character name, a tab in the name, an empty password, and a token for an unknown account.
TEST_F(WebAccountsTest, RefusesBadNamesGroupsAndDuplicates) {
  web::TWebAccounts accounts(database_, 1000);
  accounts.Add("anna", web::TRole::kViewer, {}, "x");
  EXPECT_THROW(accounts.Add("anna", web::TRole::kAdmin, {}, "y"), web::TWebAccountError);
  EXPECT_THROW(accounts.Add("carl", web::TRole::kViewer, {"No such"}, "y"), web::TWebAccountError);
  EXPECT_THROW(accounts.Add("", web::TRole::kViewer, {}, "y"), web::TWebAccountError);
  EXPECT_THROW(accounts.Add(std::string(51, 'n'), web::TRole::kViewer, {}, "y"), web::TWebAccountError);
  EXPECT_THROW(accounts.Add("tab\there", web::TRole::kViewer, {}, "y"), web::TWebAccountError);
  EXPECT_THROW(accounts.Add("dan", web::TRole::kViewer, {}, ""), web::TWebAccountError);
  EXPECT_THROW(accounts.NewToken("nobody"), web::TWebAccountError);
  // A refused account leaves nothing behind.
  EXPECT_EQ(Stored("select NAME from WEB_USER order by NAME"), "anna\n");
}

TEST_F(WebAccountsTest, ToolAddsListsMakesTokensAndRemoves) {
  // The --groups value is a comma list in which a quoted item keeps its quote characters inside,
  // and the password comes from standard input.
  auto run = Tool({"add", "O'Neil, jr", "--role", "viewer", "--groups", "A,\"Grp'Q\""}, "pass word\r\nignored\n");
  ASSERT_EQ(run.status, 0) << run.err;
  run = Tool({"add", "boss", "--role", "admin"}, "boss-pass\n");
  ASSERT_EQ(run.status, 0) << run.err;
  run = Tool({"list"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Each list line is name, role and comma-joined groups, separated by tabs; an admin's groups
  // field is empty.
  EXPECT_EQ(run.out, "O'Neil, jr\tviewer\tA,Grp'Q\nboss\tadmin\t\n");

  // The password is the first line without its line end.
  web::TWebAccounts accounts(database_);
  EXPECT_TRUE(accounts.CheckPassword("O'Neil, jr", "pass word"));
  EXPECT_TRUE(accounts.CheckPassword("boss", "boss-pass"));

  run = Tool({"token", "boss"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The 64-character token followed by one newline.
  ASSERT_EQ(run.out.size(), 65u);
  EXPECT_EQ(accounts.CheckToken(run.out.substr(0, 64))->name, "boss");

  run = Tool({"remove", "boss"});
  EXPECT_EQ(run.status, 0) << run.err;
  run = Tool({"remove", "boss"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("no such account"), std::string::npos);
}

// Usage errors exit with 2 and refused operations with 1; each case checks the status and a piece
// of standard error.
TEST_F(WebAccountsTest, ToolRefusesWhatItCannotDo) {
  struct TCase {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string err;
  };
  const std::vector<TCase> cases = {
      {{"add", "x", "--role", "boss"}, "p\n", 2, "--role"},
      {{"add", "x"}, "p\n", 2, "--role"},
      {{"add", "x", "--role", "admin", "--groups", "A"}, "p\n", 2, "an admin sees every call"},
      {{"add", "x", "--role", "viewer", "--groups", "Nope"}, "p\n", 1, "no such group: Nope"},
      {{"add", "x", "--role", "viewer"}, "", 1, "the password is empty"},
      {{"token", "ghost"}, "", 1, "no such account"},
      {{"remove"}, "", 2, "usage"},
      {{"list", "extra"}, "", 2, "usage"},
      {{"remove", "x", "--role", "viewer"}, "", 2, "--role and --groups go with add"},
  };
  for (const TCase& c : cases) {
    const auto run = Tool(c.args, c.input);
    EXPECT_EQ(run.status, c.status) << c.args[0] << " " << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
  // No case may leave an account behind.
  EXPECT_EQ(Stored("select count(*) from WEB_USER"), "0\n");
}

}  // namespace
