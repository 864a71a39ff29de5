/*
 * Checks how patch files are found in a folder laid out as "<to>/<from>.sql" or ".dat": FindPatch
 * returns the file for one step, and FindPatchChain returns the versions from the current one to a
 * target, or nothing. Each test writes its own files into a per-process temporary folder, which
 * SetUp empties and TearDown removes.
 */
#include "schemlift/PatchChain.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace schemlift {
namespace {

namespace fs = std::filesystem;
using TChain = std::vector<std::string>;

class PatchChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent test processes apart, and remove_all clears whatever an
    // earlier run with the same id left.
    patches_ = fs::temp_directory_path() / ("dt-chain-" + std::to_string(::getpid()));
    fs::remove_all(patches_);
  }
  void TearDown() override { fs::remove_all(patches_); }

  // "004/003.sql" and the like.
  void Add(std::initializer_list<const char*> files) {
    for (const char* file : files) {
      fs::create_directories((patches_ / file).parent_path());
      std::ofstream(patches_ / file) << "-- patch\n";
    }
  }

  fs::path patches_;
};

TEST_F(PatchChainTest, FewestPatchesWin) {
  struct TCase {
    std::initializer_list<const char*> files;
    const char* current;
    std::optional<TChain> chain;
  };
  // In the second case, the route through 004/002.sql needs two patches while the route through
  // 003 needs three, so 001, 002, 004 is expected.
  const TCase cases[] = {
      {{"004/003.sql"}, "003", TChain{"003", "004"}},
      {{"002/001.sql", "003/002.sql", "004/003.sql", "004/002.sql"}, "001", TChain{"001", "002", "004"}},
      {{"002/001.sql", "003/002.sql", "004/003.sql"}, "001", TChain{"001", "002", "003", "004"}},
      // Equally short: the first in name order, a ".dat" before any ".sql".
      {{"00B/001.sql", "004/00B.sql", "00A/001.sql", "004/00A.sql"}, "001", TChain{"001", "00A", "004"}},
      {{"00A/001.sql", "004/00A.sql", "00B/001.sql", "004/00B.dat"}, "001", TChain{"001", "00B", "004"}},
      // Chains through a loop end; a missing step means no chain.
      {{"004/003.sql", "003/004.sql", "002/001.sql"}, "001", std::nullopt},
      {{}, "003", std::nullopt},
      {{"004/003.sql"}, "../x", std::nullopt},
  };
  for (const TCase& c : cases) {
    // All cases share the fixture folder, so each one starts from an empty folder.
    fs::remove_all(patches_);
    Add(c.files);
    EXPECT_EQ(FindPatchChain(patches_, c.current, "004"), c.chain) << *c.files.begin();
  }
}

TEST_F(PatchChainTest, DatWinsAndFoldersAreNoPatches) {
  // "004/001.sql/readme" makes 001.sql a folder, and a folder must not count as the patch for 001.
  Add({"004/003.sql", "004/003.dat", "004/002.sql", "004/001.sql/readme"});
  EXPECT_EQ(FindPatch(patches_, "003", "004"), patches_ / "004/003.dat");
  EXPECT_EQ(FindPatch(patches_, "002", "004"), patches_ / "004/002.sql");
  EXPECT_EQ(FindPatch(patches_, "001", "004"), std::nullopt);
  // A target that names a path outside the folder gives no patch, even though 004/003.sql exists.
  EXPECT_EQ(FindPatch(patches_, "003", "../004"), std::nullopt);
  EXPECT_EQ(FindPatchChain(patches_, "001", "004"), std::nullopt);
}

}  // namespace
}  // namespace schemlift
