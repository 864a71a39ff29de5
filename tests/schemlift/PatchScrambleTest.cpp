/*
 * Checks the reversible scrambling of patch bytes: ScramblePatch rewrites a buffer so that a
 * second call restores it, and ScramblePatchFile does the same to a file in place. Pinned output
 * bytes fix the key stream, and the tests show that it depends on the buffer length.
 */
#include "schemlift/PatchScramble.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

namespace schemlift {
namespace {

namespace fs = std::filesystem;

// A fixed seed gives the same bytes on every run, so a failure can be reproduced; the cast keeps
// the low 8 bits of each draw.
std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

TEST(PatchScrambleTest, TwiceRestoresAnyBytesAndOnceChangesThem) {
  // The sizes cover empty, one-byte and two-byte buffers and lengths such as 255 and 4099. Each
  // size is tried with random, all-zero and all-'A' content.
  for (const size_t size : {size_t{0}, size_t{1}, size_t{2}, size_t{255}, size_t{4099}, size_t{100000}}) {
    for (const std::string& original : {RandomBytes(size, 7), std::string(size, '\0'), std::string(size, 'A')}) {
      std::string bytes = original;
      ScramblePatch(bytes);
      // Buffers under 16 bytes are checked only for the round trip, not for being changed.
      if (size >= 16) {
        EXPECT_NE(bytes, original) << size;
      }
      ScramblePatch(bytes);
      EXPECT_EQ(bytes, original) << size;
    }
  }
}

TEST(PatchScrambleTest, KeyDependsOnLengthAndPosition) {
  // Shipped ".dat" files must unscramble with every later build: the key
  // stream is fixed.
  std::string zeros(5, '\0');
  ScramblePatch(zeros);
  EXPECT_EQ(static_cast<std::uint8_t>(zeros[0]), 0xC3);
  EXPECT_EQ(static_cast<std::uint8_t>(zeros[1]), 0x2C);
  EXPECT_EQ(PatchKeyByte(1000, 999), 0x8F);
  // The same text at another length scrambles differently.
  std::string shorter = "CREATE TABLE T (A INTEGER);";
  std::string longer = shorter + "\n";
  ScramblePatch(shorter);
  ScramblePatch(longer);
  // Comparing only the common 27-byte prefix shows that one extra trailing byte changes the output
  // that comes before it.
  EXPECT_NE(shorter, longer.substr(0, shorter.size()));
}

TEST(PatchScrambleTest, FileScrambledInPlaceKeepsItsModeAndTwiceRestores) {
  const fs::path file = fs::temp_directory_path() / ("dt-scramble-" + std::to_string(::getpid()) + ".dat");
  const std::string original = RandomBytes(5000, 3) + "CREATE TABLE T (A INTEGER);\n";
  std::ofstream(file, std::ios::binary) << original;
  // An unusual mode, owner read-write plus group read, lets the test see whether rewriting the
  // file keeps the mode.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  auto read = [&file] {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  ScramblePatchFile(file);
  EXPECT_NE(read(), original);
  EXPECT_EQ(read().size(), original.size());
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ScramblePatchFile(file);
  EXPECT_EQ(read(), original);
  fs::remove(file);
  // A missing file throws, and the call does not create it.
  EXPECT_THROW(ScramblePatchFile(file), std::runtime_error);
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace schemlift
