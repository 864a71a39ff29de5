#include "reports/DirectoryCsv.h"

#include <charconv>
#include <cmath>
#include <set>

namespace reports {

namespace {

constexpr std::size_t kCodeWidth = 12, kNameWidth = 52, kGroupWidth = 50;

// Characters of a UTF-8 text (the widths of the columns count characters).
std::size_t Characters(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A spreadsheet runs a cell that begins with one of these as a formula; codes
// and names may come from the PBX stream, so such texts are written with a
// leading apostrophe (a text mark for spreadsheets), and read back without it.
bool StartsFormula(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r'").find(text.front()) != std::string_view::npos;
}

std::string ExportText(const std::string& text) { return StartsFormula(text) ? "'" + text : text; }

std::string ImportText(std::string text) {
  if (text.size() > 1 && text.front() == '\'' && StartsFormula(std::string_view(text).substr(1))) text.erase(0, 1);
  return text;
}

struct TRecord {
  std::vector<std::string> fields;
  int line = 0;
};

// RFC 4180 records: quoted fields may hold commas, quotes ("") and line breaks.
std::vector<TRecord> SplitRecords(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<TRecord> records;
  TRecord record;
  std::string field;
  int line = 1;
  record.line = 1;
  bool quoted = false, fieldStarted = false, recordStarted = false;
  auto endField = [&] {
    record.fields.push_back(std::move(field));
    field.clear();
    fieldStarted = false;
  };
  auto endRecord = [&] {
    if (recordStarted || !record.fields.empty()) {
      endField();
      records.push_back(std::move(record));
    }
    record = TRecord{};
    recordStarted = false;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        if (c == '\n') ++line;
        field += c;
      }
      continue;
    }
    if (!recordStarted && c != '\r' && c != '\n') {
      recordStarted = true;
      record.line = line;
    }
    if (c == '"' && !fieldStarted) {
      quoted = true;
      fieldStarted = true;
    } else if (c == '"') {
      throw TDirectoryCsvError(line, "a quote inside an unquoted field");
    } else if (c == ',') {
      endField();
    } else if (c == '\r') {
      // Part of a line break; a lone one is dropped.
    } else if (c == '\n') {
      endRecord();
      ++line;
    } else {
      field += c;
      fieldStarted = true;
    }
  }
  if (quoted) throw TDirectoryCsvError(record.line, "a quoted field is not closed");
  endRecord();
  return records;
}

double ReadNumber(const TRecord& record, int index, const char* what) {
  const std::string_view text = Trim(record.fields[index]);
  double value = 0;
  const char* end = text.data() + text.size();
  const auto parsed = std::from_chars(text.data(), end, value);
  if (text.empty() || parsed.ec != std::errc() || parsed.ptr != end || !std::isfinite(value)) {
    throw TDirectoryCsvError(record.line, std::string(what) + " \"" + record.fields[index] +
                                              "\" is not a number (use \".\" for decimals)");
  }
  return value;
}

std::string ReadText(const TRecord& record, int index, const char* what, std::size_t width) {
  const std::string text = ImportText(std::string(Trim(record.fields[index])));
  if (text.empty()) throw TDirectoryCsvError(record.line, std::string(what) + " is empty");
  if (Characters(text) > width) {
    throw TDirectoryCsvError(record.line, std::string(what) + " \"" + text + "\" is longer than " +
                                              std::to_string(width) + " characters");
  }
  return text;
}

std::string CsvField(const std::string& plain) {
  const std::string text = ExportText(plain);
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

TDirectoryCsvError::TDirectoryCsvError(int line, const std::string& reason)
    : std::runtime_error("line " + std::to_string(line) + ": " + reason), line_(line) {}

std::vector<TDirectoryCsvRow> ParseDirectoryCsv(std::string_view text) {
  const std::vector<TRecord> records = SplitRecords(text);
  if (records.empty()) throw TDirectoryCsvError(1, "the header row is missing");
  {
    std::string header;
    for (std::size_t i = 0; i < records[0].fields.size(); ++i) {
      header += (i ? "," : "") + Lower(Trim(records[0].fields[i]));
    }
    if (header != kDirectoryCsvHeader) {
      throw TDirectoryCsvError(records[0].line,
                               "the header row must be \"" + std::string(kDirectoryCsvHeader) + "\"");
    }
  }
  std::vector<TDirectoryCsvRow> rows;
  std::set<std::string> codes;
  for (std::size_t r = 1; r < records.size(); ++r) {
    const TRecord& record = records[r];
    if (record.fields.size() != 6) {
      throw TDirectoryCsvError(record.line, "6 fields expected, " +
                                                std::to_string(record.fields.size()) + " found");
    }
    TDirectoryCsvRow row;
    row.line = record.line;
    row.code = ReadText(record, 0, "the code", kCodeWidth);
    row.name = ReadText(record, 1, "the name", kNameWidth);
    row.group = ReadText(record, 2, "the group", kGroupWidth);
    row.moneyLimit = ReadNumber(record, 3, "the money limit");
    row.moneyLeft = ReadNumber(record, 4, "the money left");
    row.resetInterval = ReadNumber(record, 5, "the reset interval");
    if (row.moneyLimit < 0) throw TDirectoryCsvError(row.line, "the money limit is negative");
    if (row.moneyLeft > row.moneyLimit) {
      throw TDirectoryCsvError(row.line, "more money left than its limit");
    }
    if (row.resetInterval <= 0 || row.resetInterval > 365) {
      throw TDirectoryCsvError(row.line, "the reset interval must be more than 0 and at most 365 days");
    }
    if (!codes.insert(row.code).second) {
      throw TDirectoryCsvError(row.line, "the code \"" + row.code + "\" appears twice");
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string FormatDirectoryCsv(const std::vector<TDirectoryCsvRow>& rows) {
  std::string out = std::string(kDirectoryCsvHeader) + "\r\n";
  for (const TDirectoryCsvRow& row : rows) {
    out += CsvField(row.code) + "," + CsvField(row.name) + "," + CsvField(row.group) + "," +
           AmountText(row.moneyLimit) + "," + AmountText(row.moneyLeft) + "," +
           AmountText(row.resetInterval) + "\r\n";
  }
  return out;
}

std::vector<TDirectoryCsvRow> ReadDirectory(db::TDatabase& database, TDirectoryKind kind) {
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
  const std::vector<TDirectoryCsvRow> rows = ParseDirectoryCsv(csv);
  const std::string table(DirectoryTexts(kind).table);
  db::TTransaction transaction(database, db::kReadCommitted);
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
      const bool groupExists = hasGroup.Fetch() && db::AsInteger(hasGroup.Field(0)).value_or(0) > 0;
      hasGroup.Close();
      if (!groupExists) addGroup.Set("NAME", row.group).Execute();
      for (db::TStatement* statement : {&update, &insert}) {
        statement->Set("CODE", row.code)
            .Set("NAME", row.name)
            .Set("GROUP_NAME", row.group)
            .Set("MONEY_LIMIT", row.moneyLimit)
            .Set("MONEY_LEFT", row.moneyLeft)
            .Set("RESET_INTERVAL", row.resetInterval);
      }
      update.Execute();
      if (update.RowsAffected() > 0) {
        ++result.updated;
      } else {
        insert.Set("LAST_RESET", now).Execute();
        ++result.added;
      }
    } catch (const db::TDbError& error) {
      throw TDirectoryCsvError(row.line, std::string(kDatabaseErrorText) + error.what());
    }
  }
  transaction.Commit();
  return result;
}

}  // namespace reports
