#include "schemlift/MetadataChecksum.h"

#include <gtest/gtest.h>

namespace schemlift {
namespace {

TEST(MetadataChecksumTest, LinesJoinedWithCarriageReturnsQuotedWhenNeeded) {
  struct TCase {
    std::string script;
    std::string joined;
  };
  const TCase cases[] = {
      {"", ""},
      {"A\nB\n", "A\rB"},
      {"A\r\nB\rC", "A\rB\rC"},
      {"A\n\nB", "A\r\rB"},
      {"CREATE TABLE T;\n", "\"CREATE TABLE T;\""},
      {"say\"hi\"", "\"say\"\"hi\"\"\""},
      {"a\tb", "\"a\tb\""},
      {"x\x01y", "\"x\x01y\""},
  };
  for (const TCase& c : cases) EXPECT_EQ(JoinScriptLines(c.script), c.joined) << c.script;
}

TEST(MetadataChecksumTest, CountsCodesOutsideCommentsWithTheCharacterAfterAMark) {
  struct TCase {
    std::string text;
    std::int32_t sum;
  };
  const TCase cases[] = {
      {"", 0},
      {"AB", 65 + 66},
      {"A B\r\n\t", 65 + 66},  // blanks and control characters never count
      {"a/*xyz*/b", 97 + 98},
      {"/*a/*b*/c*/d", 100},   // nested comments
      {"/**/x", 0},            // "/*" swallows the '*' of "*/": the comment stays open
      {"/*a*/", 0},            // closes with the last two characters: nothing after it
      {"x*/", 120},
      {"*/ab", 0},             // depth below 0 counts nothing
      {"\xC3\xA9", 195 + 169}, // bytes count unsigned
      {std::string(8421505, '\xFF'), -2147483521},  // wraps as a signed 32-bit sum
  };
  for (const TCase& c : cases) EXPECT_EQ(ChecksumOfText(c.text), c.sum) << c.text.substr(0, 20);
}

TEST(MetadataChecksumTest, CommentsAndLayoutDoNotChangeTheChecksumButQuotesDo) {
  const std::string script =
      "SET SQL DIALECT 3;\n/* CREATE DATABASE '/a/b.fdb' PAGE_SIZE 8192; */\nCREATE TABLE T (A INTEGER);\n";
  const std::string moved =
      "SET SQL DIALECT 3;\r\n/* CREATE DATABASE '/elsewhere/c.fdb' PAGE_SIZE 16384; */\r\nCREATE TABLE T (A INTEGER);";
  EXPECT_EQ(MetadataChecksum(script), MetadataChecksum(moved));
  // Two quoted lines add four quote characters.
  EXPECT_EQ(MetadataChecksum("CREATE TABLE T;\nX Y"), ChecksumOfText("CREATETABLET;XY") + 4 * '"');
  EXPECT_NE(MetadataChecksum(script), MetadataChecksum("SET SQL DIALECT 3;\nCREATE TABLE U (A INTEGER);\n"));
}

}  // namespace
}  // namespace schemlift
