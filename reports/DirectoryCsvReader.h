// Reading the directory's CSV files (extensions or PIN codes for
// spreadsheets): a header row, then one row per code with its name, group,
// money limit, money left and reset interval (days). Numbers use "."; texts
// may be quoted ("" for a quote inside).
//
// The file is read line by line and the header is checked before anything
// else is kept, so a file that is no directory costs nothing to refuse. A
// row is one line: a cell holds no line break, no NUL and no other control
// character (tabs are blanks around cells). The caps keep a wrong or hostile
// file from costing memory; a real directory is far below them.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace reports {

inline constexpr std::string_view kDirectoryCsvHeader =
    "code,name,group,money limit,money left,reset interval";
inline constexpr std::size_t kMaxDirectoryCsvSize = 16 << 20;  // bytes
inline constexpr std::size_t kMaxDirectoryCsvLine = 4096;      // bytes, without the line end
inline constexpr std::size_t kMaxDirectoryCsvRows = 100000;

struct TDirectoryCsvRow {
  std::string code;
  std::string name;
  std::string group;
  double moneyLimit = 0;
  double moneyLeft = 0;
  double resetInterval = 0;  // days
  int line = 0;              // where the row is in the file
};

// A rejected file: what() is "line N: reason".
class TDirectoryCsvError : public std::runtime_error {
 public:
  TDirectoryCsvError(int line, const std::string& reason);
  int Line() const { return line_; }

 private:
  int line_;
};

// Checks every row; throws TDirectoryCsvError at the first bad one.
std::vector<TDirectoryCsvRow> ParseDirectoryCsv(std::istream& in);
std::vector<TDirectoryCsvRow> ParseDirectoryCsv(std::string_view text);

// A spreadsheet runs a cell that begins with one of "=+-@", a tab, a CR or
// an apostrophe as a formula; such texts are written after an apostrophe
// (a text mark for spreadsheets) and read back without it.
bool StartsFormula(std::string_view text);

}  // namespace reports
