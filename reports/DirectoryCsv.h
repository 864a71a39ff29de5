// Extensions and PIN codes as CSV files for spreadsheets: a header row, then
// one row per code with its name, group, money limit, money left and reset
// interval (days). Numbers use "."; texts are quoted when they need it.
// Reading the file: reports/DirectoryCsvReader.h.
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
#include "reports/DirectoryCsvReader.h"

namespace reports {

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
// The rows of a file read with ParseDirectoryCsv.
TDirectoryImport ImportDirectory(db::TDatabase& database, TDirectoryKind kind,
                                 const std::vector<TDirectoryCsvRow>& rows, common::TDateTime now);

}  // namespace reports
