/*
 * Writes directory rows as CSV text and moves them between the database and those rows.
 * FormatDirectoryCsv turns rows into file text and ReadDirectory fills rows from the kind's table.
 * ImportDirectory writes parsed rows back and creates missing groups, all in one transaction that
 * is committed only after every row went through.
 */
#include "reports/DirectoryCsv.h"

namespace reports {

namespace {

// Puts an apostrophe before texts a spreadsheet would run as a formula, so "=1+1" is written as
// "'=1+1"; ImportText in the reader removes it again.
std::string ExportText(const std::string& text) { return StartsFormula(text) ? "'" + text : text; }

std::string CsvField(const std::string& plain) {
  const std::string text = ExportText(plain);
  // Quotes on a comma, a quote or a line break, and on a leading or trailing blank, because the
  // reader trims blanks around cells; a"b is written as "a""b".
  const bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string FormatDirectoryCsv(const std::vector<TDirectoryCsvRow>& rows) {
  // CRLF ends every line, the header included; amounts go through AmountText, so they use "."
  // whatever the locale of the texts.
  std::string out = std::string(kDirectoryCsvHeader) + "\r\n";
  for (const TDirectoryCsvRow& row : rows) {
    out += CsvField(row.code) + "," + CsvField(row.name) + "," + CsvField(row.group) + "," +
           AmountText(row.moneyLimit) + "," + AmountText(row.moneyLeft) + "," +
           AmountText(row.resetInterval) + "\r\n";
  }
  return out;
}

std::vector<TDirectoryCsvRow> ReadDirectory(db::TDatabase& database, TDirectoryKind kind) {
  // A read-only transaction, committed once every row is fetched.
  db::TTransactionParams params = db::kReadCommitted;
  params.readOnly = true;
  db::TTransaction transaction(database, params);
  db::TStatement select(transaction,
                        "select CODE, NAME, GROUP_NAME, MONEY_LIMIT, MONEY_LEFT, RESET_INTERVAL from " +
                            std::string(DirectoryTexts(kind).table) + " order by CODE");
  select.Execute();
  std::vector<TDirectoryCsvRow> rows;
  while (select.Fetch()) {
    TDirectoryCsvRow row;
    row.code = db::AsString(select.Field(0));
    row.name = db::AsString(select.Field(1));
    row.group = db::AsString(select.Field(2));
    // Null money and interval values are read as 0.
    row.moneyLimit = db::AsDouble(select.Field(3)).value_or(0);
    row.moneyLeft = db::AsDouble(select.Field(4)).value_or(0);
    row.resetInterval = db::AsDouble(select.Field(5)).value_or(0);
    rows.push_back(std::move(row));
  }
  transaction.Commit();
  return rows;
}

TDirectoryImport ImportDirectory(db::TDatabase& database, TDirectoryKind kind,
                                 std::string_view csv, common::TDateTime now) {
  return ImportDirectory(database, kind, ParseDirectoryCsv(csv), now);
}

TDirectoryImport ImportDirectory(db::TDatabase& database, TDirectoryKind kind,
                                 const std::vector<TDirectoryCsvRow>& rows, common::TDateTime now) {
  const std::string table(DirectoryTexts(kind).table);
  db::TTransaction transaction(database, db::kReadCommitted);
  // Each statement is prepared once and rebound for every row.
  db::TStatement hasGroup(transaction, "select count(*) from GROUPS where NAME = :NAME");
  db::TStatement addGroup(transaction, "insert into GROUPS (NAME) values (:NAME)");
  db::TStatement update(transaction,
                        "update " + table +
                            " set NAME = :NAME, GROUP_NAME = :GROUP_NAME, MONEY_LIMIT = :MONEY_LIMIT,"
                            " MONEY_LEFT = :MONEY_LEFT, RESET_INTERVAL = :RESET_INTERVAL where CODE = :CODE");
  db::TStatement insert(transaction,
                        "insert into " + table +
                            " (CODE, NAME, GROUP_NAME, MONEY_LIMIT, MONEY_LEFT, RESET_INTERVAL, LAST_RESET)"
                            " values (:CODE, :NAME, :GROUP_NAME, :MONEY_LIMIT, :MONEY_LEFT, :RESET_INTERVAL,"
                            " :LAST_RESET)");
  TDirectoryImport result;
  for (const TDirectoryCsvRow& row : rows) {
    try {
      hasGroup.Set("NAME", row.group).Execute();
      // The count cursor is closed so the next row can run the statement again; a missing group is
      // inserted before the code that names it.
      const bool groupExists = hasGroup.Fetch() && db::AsInteger(hasGroup.Field(0)).value_or(0) > 0;
      hasGroup.Close();
      if (!groupExists) addGroup.Set("NAME", row.group).Execute();
      // Both statements get the same values, so the insert can follow a failed update and only
      // adds LAST_RESET.
      for (db::TStatement* statement : {&update, &insert}) {
        statement->Set("CODE", row.code)
            .Set("NAME", row.name)
            .Set("GROUP_NAME", row.group)
            .Set("MONEY_LIMIT", row.moneyLimit)
            .Set("MONEY_LEFT", row.moneyLeft)
            .Set("RESET_INTERVAL", row.resetInterval);
      }
      update.Execute();
      // No updated row means the code is new; only then is LAST_RESET set to now, so an existing
      // code keeps its last reset.
      if (update.RowsAffected() > 0) {
        ++result.updated;
      } else {
        insert.Set("LAST_RESET", now).Execute();
        ++result.added;
      }
    } catch (const db::TDbError& error) {
      // The error names the file line of the failing row, and the commit below is never reached.
      throw TDirectoryCsvError(row.line, std::string(kDatabaseErrorText) + error.what());
    }
  }
  transaction.Commit();
  return result;
}

}  // namespace reports
