// Reading directory CSV files: refusals name their line, and a file that is
// no directory is refused after its first line, however large it is.
#include "reports/DirectoryCsvReader.h"

#include <gtest/gtest.h>

#include <istream>
#include <streambuf>
#include <string>

namespace {

using reports::ParseDirectoryCsv;
using reports::TDirectoryCsvError;

const std::string kHeader = "code,name,group,money limit,money left,reset interval\n";
const std::string kNul(1, '\0');

// A stream of a header line followed by endless filler, counting what was read.
class TEndless : public std::streambuf {
 public:
  TEndless(std::string head, char filler) : head_(std::move(head)), filler_(filler) {}
  std::size_t Taken() const { return taken_; }

 protected:
  int_type underflow() override {
    chunk_ = taken_ < head_.size() ? head_.substr(taken_) : std::string(4096, filler_);
    setg(chunk_.data(), chunk_.data(), chunk_.data() + chunk_.size());
    taken_ += chunk_.size();
    return traits_type::to_int_type(chunk_[0]);
  }

 private:
  std::string head_, chunk_;
  char filler_;
  std::size_t taken_ = 0;
};

void ExpectRefused(const std::string& text, int line, const std::string& reason) {
  try {
    ParseDirectoryCsv(text);
    ADD_FAILURE() << "accepted: " << text.substr(0, 80);
  } catch (const TDirectoryCsvError& error) {
    EXPECT_EQ(error.Line(), line) << error.what();
    EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
  }
}

TEST(DirectoryCsvReader, ControlCharactersInCellsAreRefusedWithTheirLine) {
  const std::string good = "101,Reception,Office,10,5,7\n";
  struct TCase {
    std::string text;
    int line;
    const char* reason;
  };
  const TCase cases[] = {
      {kHeader + good + "102,Acc" + kNul + "unts,Office,10,5,7\n", 3, "control character (0x00)"},
      {kHeader + good + "102,\"Acc\x01unts\",Office,10,5,7\n", 3, "control character (0x01)"},
      {kHeader + "102,Accounts,Off\x1Bice,10,5,7\n", 2, "control character (0x1B)"},
      {kHeader + "102,Accounts\x7F,Office,10,5,7\n", 2, "control character (0x7F)"},
      {kHeader + "102,Acc\rounts,Office,10,5,7\r\n", 2, "control character (0x0D)"},
      // A line break inside quotes would make a name of two lines.
      {kHeader + good + "\"103\nx\",Broken,Office,1,1,1\n", 3, "not closed on its line"},
      {"code," + kNul + kHeader.substr(5) + good, 1, "control character (0x00)"},
  };
  for (const TCase& c : cases) ExpectRefused(c.text, c.line, c.reason);

  // Tabs are blanks around cells; CRLF line ends and blank lines are fine.
  const auto rows = ParseDirectoryCsv("\r\n" + kHeader + "\t101 ,\tReception\t,Office,10,5,7\r\n\r\n" +
                                      "102,\"Acc, \"\"2\"\"\",Office,1,1,1\r\n");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].code, "101");
  EXPECT_EQ(rows[0].name, "Reception");
  EXPECT_EQ(rows[1].name, "Acc, \"2\"");
  EXPECT_EQ(rows[1].line, 5);
}

TEST(DirectoryCsvReader, LinesFilesAndRowsHaveCaps) {
  const std::size_t cap = reports::kMaxDirectoryCsvLine;
  const std::string frame = "101,,Office,1,1,1";
  const std::string atCap = "101," + std::string(cap - frame.size(), 'n') + ",Office,1,1,1";
  ASSERT_EQ(atCap.size(), cap);
  ExpectRefused(kHeader + atCap + "n\n", 2, "longer than 4096 bytes");
  // At the cap, with a CR before the line feed, the line is read (and its
  // name refused as too long for the column).
  ExpectRefused(kHeader + atCap + "\r\n", 2, "longer than 52 characters");

  ExpectRefused(kHeader + std::string(reports::kMaxDirectoryCsvSize, '\n'), 
                static_cast<int>(reports::kMaxDirectoryCsvSize - kHeader.size() + 2), "larger than 16 MB");

  std::string rows = kHeader;
  for (std::size_t i = 0; i <= reports::kMaxDirectoryCsvRows; ++i) rows += std::to_string(i) + ",n,g,1,1,1\n";
  ExpectRefused(rows, static_cast<int>(reports::kMaxDirectoryCsvRows) + 2, "more than 100000 rows");
  rows.resize(rows.rfind('\n', rows.size() - 2) + 1);
  EXPECT_EQ(ParseDirectoryCsv(rows).size(), reports::kMaxDirectoryCsvRows);
}

TEST(DirectoryCsvReader, TheHeaderIsCheckedBeforeTheRestIsRead) {
  struct TCase {
    std::string head;
    char filler;
    const char* reason;
  };
  const TCase cases[] = {
      {"", ',', "longer than 4096 bytes"},  // one endless line of commas
      {"code,name\n", ',', "the header row must be"},
      {"code,name\n", '\n', "the header row must be"},
      {"\xEF\xBB\xBFnot,a,directory\r\n", 'x', "the header row must be"},
  };
  for (const TCase& c : cases) {
    TEndless endless(c.head, c.filler);
    std::istream in(&endless);
    try {
      ParseDirectoryCsv(in);
      ADD_FAILURE() << c.head;
    } catch (const TDirectoryCsvError& error) {
      EXPECT_EQ(error.Line(), 1) << error.what();
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
    EXPECT_LE(endless.Taken(), c.head.size() + 2 * 4096) << c.head;
  }
}

}  // namespace
