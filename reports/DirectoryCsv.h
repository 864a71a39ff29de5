// Extensions and PIN codes as CSV files for spreadsheets: a header row, then
// one row per code with its name, group, money limit, money left and reset
// interval (days). Numbers use "."; texts are quoted when they need it.
//
// Import adds the codes that are new and updates the ones that exist (their
// last reset stays; a new one gets the import time), creating missing
// groups, all in one transaction: any bad row, or a database error, rejects
// the whole file and the database stays as it was.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"
#include "db/Database.h"
#include "reports/Directory.h"

namespace reports {

inline constexpr std::string_view kDirectoryCsvHeader =
    "code,name,group,money limit,money left,reset interval";

struct TDirectoryCsvRow {
  std::string code;
  std::string name;
  std::string group;
  double moneyLimit = 0;
  double moneyLeft = 0;
  double resetInterval = 0;  // days
  int line = 0;              // where the row starts in the file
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
std::vector<TDirectoryCsvRow> ParseDirectoryCsv(std::string_view text);
std::string FormatDirectoryCsv(const std::vector<TDirectoryCsvRow>& rows);

// Reads the table ordered by code. Throws db::TDbError.
std::vector<TDirectoryCsvRow> ReadDirectory(db::TDatabase& database, TDirectoryKind kind);

struct TDirectoryImport {
  int added = 0;
  int updated = 0;
};
// Throws TDirectoryCsvError (nothing changed) for a bad file or a row the
// database refuses.
TDirectoryImport ImportDirectory(db::TDatabase& database, TDirectoryKind kind,
                                 std::string_view csv, common::TDateTime now);

}  // namespace reports
