#include "calls/DayFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace calls {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DayFileTest, TellsWhereEachChunkLandsAndMakesAVanishedFileAnew) {
  const fs::path folder = fs::temp_directory_path() / ("dt_dayfile_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  {
    TDayFile file(folder.string(), TDayFileSync::kEveryWrite);
    EXPECT_FALSE(file.Write("lost"));  // no day yet
    file.SetFileName("2026_11_03.txt");
    const std::optional<std::uint64_t> first = file.Write("abc");
    ASSERT_TRUE(first);
    const std::string written = Read(folder / "2026_11_03.txt");
    EXPECT_EQ(*first, DayFileHeaderLength(written));
    EXPECT_EQ(written.substr(*first), "abc");
    EXPECT_EQ(file.Write("defg"), *first + 3);

    // Moved away meanwhile: a new file with its own first line.
    fs::rename(folder / "2026_11_03.txt", folder / "moved.txt");
    const std::optional<std::uint64_t> again = file.Write("xyz");
    ASSERT_TRUE(again);
    EXPECT_EQ(Read(folder / "2026_11_03.txt").substr(*again), "xyz");
    EXPECT_EQ(Read(folder / "moved.txt").substr(*first), "abcdefg");

    file.SetFileName("2026_11_04.txt");
    EXPECT_TRUE(file.Write("next day"));
  }
  EXPECT_TRUE(fs::exists(folder / "2026_11_04.txt"));
  fs::remove_all(folder);
}

TEST(DayFileTest, NamesAndTheFirstLine) {
  EXPECT_TRUE(IsDayFileName("2026_12_17.txt"));
  EXPECT_FALSE(IsDayFileName("invalid.txt"));
  EXPECT_FALSE(IsDayFileName("2026_12_17.txt.bak"));
  EXPECT_EQ(DayFileHeaderLength("2026-12-17 01:40:24 Log created\r\n170326  1030"), 33u);
  EXPECT_EQ(DayFileHeaderLength("170326  1030  0011"), 0u);
  EXPECT_EQ(DayFileHeaderLength("2026-12-17 01:40:24 Log created"), 0u);
}

}  // namespace
}  // namespace calls
