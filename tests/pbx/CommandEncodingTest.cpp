/*
 * Checks the helpers that turn queue entries into stored COMMAND rows and back, build SQL
 * selecting or deleting rows by each driver's first letters, describe encoded commands through a
 * describer, and fill a %s format. Every check compares exact strings, so these expectations fix
 * the stored and logged formats that the driver tests rely on.
 */
#include <gtest/gtest.h>

#include "pbx/CommandEncoding.h"

namespace pbx {
namespace {

// The last space-separated word is the retry count when it is a number. Otherwise, including an
// empty word after a trailing blank, the whole text is the command with 2 retries, and counts
// below -1 become -1.
TEST(CommandEncodingTest, StoredForm) {
  struct TCase {
    const char* stored;
    TQueueEntry entry;
  } cases[] = {
      {"a105 2", {"a105", 2}},
      {"b105", {"b105", 2}},
      {"a105 -5", {"a105", -1}},
      {"a105 0", {"a105", 0}},
      {"xatdt 123 1", {"xatdt 123", 1}},
      {"xhello world", {"xhello world", 2}},
      {"a105 ", {"a105 ", 2}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ParseStoredCommand(c.stored), c.entry) << c.stored;
  }
  EXPECT_EQ(StoredCommandText({"a105", 2}), "a105 2");
  // Writing clamps as well: -7 is stored as -1.
  EXPECT_EQ(StoredCommandText({"xat dt", -7}), "xat dt -1");
  EXPECT_EQ(ParseStoredCommand(StoredCommandText({"xat dt", 1})), (TQueueEntry{"xat dt", 1}));
}

TEST(CommandEncodingTest, StatementsOfTheDriversLetters) {
  // One LIKE per letter, taken from the last letter to the first, joined by " or" and a line
  // break.
  EXPECT_EQ(SelectCommandsSql("abcdx"),
            "select COMMAND from COMMAND where\n(COMMAND like 'x%') or\n(COMMAND like 'd%') or\n"
            "(COMMAND like 'c%') or\n(COMMAND like 'b%') or\n(COMMAND like 'a%')");
  EXPECT_EQ(DeleteCommandsSql("mn"), "delete from COMMAND where\n(COMMAND like 'n%') or\n(COMMAND like 'm%')");
}

class TFakeDescriber final : public ICodeDescriber {
 public:
  std::string DescribeExtension(const std::string& code) override { return "ext " + code; }
  std::string DescribePinCode(const std::string& code) override { return "pin " + code; }
};

TEST(CommandEncodingTest, Descriptions) {
  TFakeDescriber describer;
  std::string error;
  const std::pair<const char*, const char*> cases[] = {
      {"a105", "Block extension ext 105"}, {"n105", "Unblock extension ext 105"},
      {"c42", "Block code pin 42"},        {"p42", "Unblock code pin 42"},
      {"q42", "Add code pin 42"},          {"r42", "Erase code pin 42"},
      {"xat %s", "<Custom command> at %s"}, {"y!", "<Custom command> !"},
  };
  for (const auto& [command, description] : cases) {
    EXPECT_EQ(DescribeCommand(command, describer, error), description);
    EXPECT_TRUE(error.empty());
  }
  // A one-character command is too short to describe, and an unknown first letter is reported by
  // that letter.
  EXPECT_EQ(DescribeCommand("a", describer, error), "");
  EXPECT_EQ(error, "Encoded command too short.");
  EXPECT_EQ(DescribeCommand("z1", describer, error), "");
  EXPECT_EQ(error, "Unsupported command abbr code z");
}

TEST(CommandEncodingTest, FillFormatTakesTheTextLiterally) {
  // The text goes in once as given, so a %s inside it stays, and a format without %s ignores the
  // text.
  EXPECT_EQ(FillFormat("Queued command %s.", "<Custom command> %s %d"), "Queued command <Custom command> %s %d.");
  EXPECT_EQ(FillFormat("Command rejected.", "x"), "Command rejected.");
}

}  // namespace
}  // namespace pbx
