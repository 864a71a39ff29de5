/*
 * Checks the index that maps version names to comma-separated checksums under a [Versions]
 * section. Load or Parse read it, VersionOf finds the name for a checksum, Register adds a
 * checksum, and Save or Text write the index back. Each test works on patches.ini in a per-process
 * temporary folder.
 */
#include "schemlift/PatchIndex.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace schemlift {
namespace {

namespace fs = std::filesystem;

class PatchIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("dt-index-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    file_ = folder_ / "patches.ini";
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Binary streams keep "\r\n" as written, so the tests see exactly the bytes the parser gets and
  // the bytes Save produced.
  void Write(const std::string& text) { std::ofstream(file_, std::ios::binary) << text; }
  std::string Read() const {
    std::ifstream in(file_, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  fs::path folder_;
  fs::path file_;
};

TEST_F(PatchIndexTest, VersionOfTakesTheFirstKeyInFileOrder) {
  // The checksum 11 is listed under both 003 and 002; 003 comes first in the file, so it wins.
  // Spaces around items and the "; a comment" line are tolerated.
  Write("[Other]\n001=5\n\n[Versions]\n; a comment\n003 = 7, 11 ,-12\n002=11\nbad=x,13\n[Later]\n009=14\n");
  const TPatchIndex index = TPatchIndex::Load(file_);
  struct TCase {
    std::int32_t checksum;
    std::optional<std::string> version;
  };
  // "bad=x,13" answers for 13 and also for 0, which is what the item "x" counts as.
  const TCase cases[] = {
      {7, "003"},  {11, "003"}, {-12, "003"}, {13, "bad"},
      {0, "bad"},  // an item that is no number counts as 0
      {5, std::nullopt},   // other sections do not count
      {14, std::nullopt},
      {1, std::nullopt},
  };
  for (const TCase& c : cases) EXPECT_EQ(index.VersionOf(c.checksum), c.version) << c.checksum;
}

TEST_F(PatchIndexTest, MissingFileIsEmptyAndRegisterCreatesTheSection) {
  TPatchIndex index = TPatchIndex::Load(file_);
  EXPECT_EQ(index.VersionOf(0), std::nullopt);
  // Registering 000 a second time appends 99 to the existing line instead of adding a second key,
  // as the expected text shows.
  index.Register("000", 2131);
  index.Register("004", -5);
  index.Register("000", 99);
  index.Save(file_);
  EXPECT_EQ(Read(), "[Versions]\n000=2131,99\n004=-5\n");
  EXPECT_EQ(TPatchIndex::Load(file_).VersionOf(99), "000");
}

TEST_F(PatchIndexTest, RegisterAppendsAndKeepsEverythingElse) {
  // The input uses "\r\n" but the saved text uses "\n". The empty "004=" gets its first item, and
  // the new key 005 goes to the end of [Versions], before the blank line and [Other].
  Write("; index\r\n[Versions]\r\n003=7\r\n004=\r\n\r\n[Other]\r\nkey=value\r\n");
  TPatchIndex index = TPatchIndex::Load(file_);
  index.Register("004", 8);
  index.Register("003", 9);
  index.Register("005", 10);
  index.Save(file_);
  EXPECT_EQ(Read(), "; index\n[Versions]\n003=7,9\n004=8\n005=10\n\n[Other]\nkey=value\n");
}

TEST(PatchIndexNameTest, VersionNamesCannotLeaveTheFolderOrBreakTheIndex) {
  const char* const good[] = {"004", "1.2", "v005-beta", "5#", "a;b", "x y"};
  for (const char* name : good) EXPECT_TRUE(IsVersionName(name)) << name;
  // The rejected names hold path parts, "=", brackets or a control character, or start with a
  // blank, "#" or ";"; the test name ties these to leaving the folder or breaking the index.
  for (const char* bad : {"", ".", "..", "../004", "a/b", "a\\b", "a=b", "[x]", " 004", "0\n4", "#005", ";005"}) {
    EXPECT_FALSE(IsVersionName(bad)) << bad;
  }
  // Every name allowed is found again under the checksum registered for it,
  // also after the index is saved and read back.
  std::int32_t checksum = 100;
  for (const char* name : good) {
    // Each name gets a fresh index that already holds 004, so the name is added beside an existing
    // key and must survive the round trip through Text and Parse.
    TPatchIndex index = TPatchIndex::Parse("; index\n[Versions]\n004=7\n");
    index.Register(name, ++checksum);
    EXPECT_EQ(index.VersionOf(checksum), name);
    EXPECT_EQ(TPatchIndex::Parse(index.Text()).VersionOf(checksum), name);
  }
}

}  // namespace
}  // namespace schemlift
