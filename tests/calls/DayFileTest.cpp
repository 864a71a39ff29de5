/*
 * Tests the day files the PBX stream is written to and replayed from. TDayFile appends chunks to
 * the file named by SetFileName inside its folder, starts each new file with a Log created line
 * and returns the offset where each chunk landed. ReplayDayFile reads a file back from a stored
 * offset into a target whose Room, Take and Process calls limit how much it holds at once, passing
 * each chunk with the offset it was read from. The name and header helpers decide which files
 * count as day files and where the stream inside starts.
 */
#include "calls/DayFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
  // Removed first, so the writer must create the folder itself.
  fs::remove_all(folder);
  {
    TDayFile file(folder.string(), TDayFileSync::kEveryWrite);
    // Without a file name Write stores nothing and returns no offset.
    EXPECT_FALSE(file.Write("lost"));  // no day yet
    file.SetFileName("2026_11_03.txt");
    const std::optional<std::uint64_t> first = file.Write("abc");
    ASSERT_TRUE(first);
    const std::string written = Read(folder / "2026_11_03.txt");
    // The first chunk lands right after the header line the writer put first.
    EXPECT_EQ(*first, DayFileHeaderLength(written));
    EXPECT_EQ(written.substr(*first), "abc");
    // Offsets run on: "defg" starts 3 bytes after the start of "abc".
    EXPECT_EQ(file.Write("defg"), *first + 3);

    // Moved away meanwhile: a new file with its own first line.
    fs::rename(folder / "2026_11_03.txt", folder / "moved.txt");
    const std::optional<std::uint64_t> again = file.Write("xyz");
    ASSERT_TRUE(again);
    EXPECT_EQ(Read(folder / "2026_11_03.txt").substr(*again), "xyz");
    // The moved file keeps its bytes, and the writer does not write to it again.
    EXPECT_EQ(Read(folder / "moved.txt").substr(*first), "abcdefg");

    file.SetFileName("2026_11_04.txt");
    EXPECT_TRUE(file.Write("next day"));
  }
  EXPECT_TRUE(fs::exists(folder / "2026_11_04.txt"));
  // The PBX's stream holds numbers dialled: not for every user of the machine.
  for (const char* name : {"2026_11_03.txt", "2026_11_04.txt"}) {
    // Expected mode: owner read and write, group read, nothing for others.
    EXPECT_EQ(fs::status(folder / name).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << name;
  }
  fs::remove_all(folder);
}

TEST(DayFileTest, NamesAndTheFirstLine) {
  EXPECT_TRUE(IsDayFileName("2026_12_17.txt"));
  EXPECT_FALSE(IsDayFileName("invalid.txt"));
  EXPECT_FALSE(IsDayFileName("2026_12_17.txt.bak"));
  // 33 bytes: date, time, "Log created" and CRLF; text that does not start with such a line, or
  // lacks the CRLF, gives 0.
  EXPECT_EQ(DayFileHeaderLength("2026-12-17 01:40:24 Log created\r\n170326  1030"), 33u);
  EXPECT_EQ(DayFileHeaderLength("170326  1030  0011"), 0u);
  EXPECT_EQ(DayFileHeaderLength("2026-12-17 01:40:24 Log created"), 0u);
}

// A target whose buffer takes a few bytes at a time, as the processor's does.
class TSmallTarget final : public IDayFileReplayTarget {
 public:
  // Room shrinks as bytes are taken and is reset by Process, so the replay must call Process
  // whenever the five bytes are used up.
  std::size_t Room() override { return 5 - held_; }
  void Process() override {
    held_ = 0;
    ++passes;
  }
  void Take(std::string_view bytes, const TDayFilePosition& from) override {
    held_ += bytes.size();
    chunks.push_back({std::string(bytes), from.offset});
  }
  std::vector<std::pair<std::string, std::uint64_t>> chunks;
  int passes = 0;

 private:
  std::size_t held_ = 0;
};

TEST(DayFileTest, ReplayStartsAtTheStoredPlaceAndTellsWhereEachChunkWasRead) {
  const std::string header = "2026-12-17 08:00:01 Log created\r\n";
  const std::string stream = "0123456789ab";
  struct TCase {
    std::string file;
    std::uint64_t offset;
    std::string replayed;
    std::uint64_t first;
  } cases[] = {
      {header + stream, 0, stream, header.size()},  // the writer's line is not the PBX's
      {header + stream, header.size() + 7, "789ab", header.size() + 7},
      {header + stream, header.size() + stream.size(), "", 0},
      {header + stream, header.size() + stream.size() + 1, "", 0},  // not the file of that place
      {stream, 0, stream, 0},                                        // no header line
      {"", 0, "", 0},
  };
  // Offset 0 skips the header and starts at 33; a mid-stream offset replays from there; the file's
  // end or beyond replays nothing and returns 0; a file without header starts at 0.
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + " of " + std::to_string(c.file.size()));
    std::istringstream in(c.file);
    TSmallTarget target;
    EXPECT_EQ(ReplayDayFile(in, "2026_12_17.txt", c.offset, target), c.replayed.size());
    std::string joined;
    std::uint64_t expected = c.first;
    for (const auto& [bytes, offset] : target.chunks) {
      EXPECT_LE(bytes.size(), 5u);
      // Chunks are contiguous: each starts where the previous one ended.
      EXPECT_EQ(offset, expected);
      expected += bytes.size();
      joined += bytes;
    }
    EXPECT_EQ(joined, c.replayed);
  }
}

}  // namespace
}  // namespace calls
