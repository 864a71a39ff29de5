/*
 * Stores ini-style settings as rows of a database table whose first three columns serve as
 * section, key and value. The TDBIniFile constructor learns those column names and builds six
 * reusable statements from them. Every read and write first calls Start on the shared transaction.
 * Writes go through Write, which passes a database error to writeFailureSink_ instead of throwing.
 * TIBIniFile owns its transaction, can commit after each change and commits what is still open
 * when destroyed.
 */
#include "runtime/IniFile.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <system_error>

namespace runtime {

namespace {

// Doubles each embedded quote, so a"b becomes "a""b" and the column name can go into SQL text.
std::string Quoted(std::string_view identifier) {
  std::string result = "\"";
  for (char c : identifier) {
    if (c == '"') result += '"';
    result += c;
  }
  return result + "\"";
}

// The table's first three column names, quoted, and the table's own.
struct TColumns {
  std::string table, section, key, value;
};

// The table name goes into the SQL unquoted, so only letters, digits, '_' and '$' are allowed. An
// empty name, or a table with fewer than three columns, throws std::invalid_argument.
TColumns ReadColumns(db::TTransaction& transaction, std::string_view table) {
  if (table.empty()) throw std::invalid_argument("No settings table given.");
  for (char c : table) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$') {
      throw std::invalid_argument("Not a plain table name: " + std::string(table));
    }
  }
  transaction.Start();
  // where 1 = 0 returns no rows; preparing the statement is enough to learn the column names and
  // their count.
  db::TStatement probe(transaction, "select * from " + std::string(table) + " where 1 = 0");
  probe.Prepare();
  if (probe.FieldCount() < 3) {
    throw std::invalid_argument("The settings table needs three columns: " + std::string(table));
  }
  return {std::string(table), Quoted(probe.FieldName(0)), Quoted(probe.FieldName(1)),
          Quoted(probe.FieldName(2))};
}

std::optional<int> ParseInteger(std::string_view text) {
  // Hexadecimal needs "0x" plus at least one digit. "0x" alone falls through to the decimal parse,
  // which stops after "0" and is rejected.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto parsed = std::from_chars(text.data() + 2, end, value, 16);
    if (parsed.ec != std::errc() || parsed.ptr != end) return std::nullopt;
    return static_cast<int>(value);  // eight hex digits may set the sign bit
  }
  // from_chars accepts no '+', so one is stripped by hand: "+42" gives 42, while "++42" and a lone
  // "+" are rejected.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty() || text[0] == '+') return std::nullopt;
  int value = 0;
  const char* end = text.data() + text.size();
  const auto parsed = std::from_chars(text.data(), end, value);
  // Text after the number, leading blanks or a value outside int all yield nothing, so "12abc"
  // falls back to the caller's default.
  if (parsed.ec != std::errc() || parsed.ptr != end) return std::nullopt;
  return value;
}

}  // namespace

// The statements are built with empty text first and replaced once ReadColumns has supplied the
// quoted column names.
TDBIniFile::TDBIniFile(db::TTransaction& transaction, std::string_view table)
    : transaction_(transaction),
      selectValue_(transaction, ""),
      updateValue_(transaction, ""),
      insertRow_(transaction, ""),
      eraseSection_(transaction, ""),
      selectSection_(transaction, ""),
      selectAll_(transaction, "") {
  const TColumns c = ReadColumns(transaction, table);
  const std::string where = " where " + c.section + " = :SECTION and " + c.key + " = :KEY";
  selectValue_ = db::TStatement(transaction, "select " + c.value + " from " + c.table + where);
  updateValue_ =
      db::TStatement(transaction, "update " + c.table + " set " + c.value + " = :VALUE" + where);
  insertRow_ = db::TStatement(transaction, "insert into " + c.table + " (" + c.section + ", " +
                                               c.key + ", " + c.value +
                                               ") values (:SECTION, :KEY, :VALUE)");
  // Sections are matched without regard to case here, whereas the other statements compare section
  // and key exactly.
  eraseSection_ = db::TStatement(
      transaction, "delete from " + c.table + " where upper(" + c.section + ") = upper(:SECTION)");
  selectSection_ = db::TStatement(transaction, "select " + c.key + ", " + c.value + " from " +
                                                   c.table + " where " + c.section + " = :SECTION");
  selectAll_ = db::TStatement(transaction, "select " + c.section + " from " + c.table);
}

// Only db::TDbError is caught; any other exception propagates. Without a sink, the failure passes
// silently.
template <typename F>
void TDBIniFile::Write(const char* what, std::string_view section, std::string_view key,
                       F&& write) {
  transaction_.Start();
  try {
    write();
  } catch (const db::TDbError& error) {
    // The failed statement left nothing behind; the old value stays.
    if (writeFailureSink_) {
      writeFailureSink_(std::string(what) + " [" + std::string(section) + "] " + std::string(key) +
                        " failed: " + error.what());
    }
  }
}

std::string TDBIniFile::ReadString(std::string_view section, std::string_view key,
                                   std::string_view defaultValue) {
  transaction_.Start();
  selectValue_.Set("SECTION", section).Set("KEY", key).Execute();
  // No row gives the default. A stored empty string therefore differs from a missing key here, but
  // not in ReadInteger or ReadFloat.
  if (!selectValue_.Fetch()) return std::string(defaultValue);
  std::string value = db::AsString(selectValue_.Field(0));
  selectValue_.Close();
  return value;
}

void TDBIniFile::WriteString(std::string_view section, std::string_view key,
                             std::string_view value) {
  Write("Writing", section, key, [&] {
    updateValue_.Set("SECTION", section).Set("KEY", key).Set("VALUE", value).Execute();
    // Zero rows updated means the key is new, so the row is inserted; a write thus acts as an
    // upsert within the same transaction.
    if (updateValue_.RowsAffected() == 0) {
      insertRow_.Set("SECTION", section).Set("KEY", key).Set("VALUE", value).Execute();
    }
  });
}

int TDBIniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) {
  return ParseInteger(ReadString(section, key, "")).value_or(defaultValue);
}

void TDBIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

bool TDBIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TDBIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

double TDBIniFile::ReadFloat(std::string_view section, std::string_view key, double defaultValue) {
  const std::string text = ReadString(section, key, "");
  double value = 0;
  const char* end = text.data() + text.size();
  const auto parsed = std::from_chars(text.data(), end, value);
  if (text.empty() || parsed.ec != std::errc() || parsed.ptr != end) return defaultValue;
  return value;
}

void TDBIniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
  // to_chars ignores the locale: the decimal separator is always ".".
  char buffer[64];
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  WriteString(section, key, std::string_view(buffer, written.ptr - buffer));
}

void TDBIniFile::DeleteKey(std::string_view section, std::string_view key) {
  // Stores an empty value rather than deleting the row. The qualified call also keeps the
  // TIBIniFile WriteString override from committing a second time.
  TDBIniFile::WriteString(section, key, "");
}

void TDBIniFile::EraseSection(std::string_view section) {
  Write("Erasing", section, "", [&] { eraseSection_.Set("SECTION", section).Execute(); });
}

void TDBIniFile::ReadSection(std::string_view section, std::vector<std::string>& keys) {
  transaction_.Start();
  // Appends each key of the section to keys without clearing it. The statement is shared with
  // ReadSectionValues, which takes column 1 instead.
  selectSection_.Set("SECTION", section).Execute();
  while (selectSection_.Fetch()) keys.push_back(db::AsString(selectSection_.Field(0)));
}

void TDBIniFile::ReadSections(std::vector<std::string>& sections) {
  transaction_.Start();
  selectAll_.Execute();
  std::string last;
  bool any = false;
  while (selectAll_.Fetch()) {
    std::string section = db::AsString(selectAll_.Field(0));
    // Only a repeat that directly follows the same section is dropped. The query asks for no
    // order, so rows of one section that are not adjacent appear more than once.
    if (!any || section != last) {
      sections.push_back(section);
      last = std::move(section);
      any = true;
    }
  }
}

void TDBIniFile::ReadSectionValues(std::string_view section, std::vector<std::string>& values) {
  transaction_.Start();
  selectSection_.Set("SECTION", section).Execute();
  while (selectSection_.Fetch()) values.push_back(db::AsString(selectSection_.Field(1)));
}

// ---------------------------------------------------------------- TIBIniFile

TIBIniFile::TIBIniFile(db::TDatabase& database, std::string_view table)
    : TIBIniFile(std::make_unique<TOwnTransaction>(database), table) {}

// The transaction is created in the delegating constructor's argument, so it exists before the
// base class, which is built first, uses it. Only afterwards is it moved into own_.
TIBIniFile::TIBIniFile(std::unique_ptr<TOwnTransaction> own, std::string_view table)
    : TDBIniFile(own->transaction, table), own_(std::move(own)) {}

TIBIniFile::~TIBIniFile() {
  try {
    if (own_->transaction.IsActive()) own_->transaction.Commit();
  } catch (...) {
    // The transaction object rolls back what could not be committed.
  }
}

void TIBIniFile::WriteString(std::string_view section, std::string_view key,
                             std::string_view value) {
  TDBIniFile::WriteString(section, key, value);
  // With autoUpdate_ set, each change is committed at once and a new transaction is started for
  // the next one.
  if (autoUpdate_) UpdateFile();
}

void TIBIniFile::DeleteKey(std::string_view section, std::string_view key) {
  TDBIniFile::DeleteKey(section, key);
  if (autoUpdate_) UpdateFile();
}

void TIBIniFile::EraseSection(std::string_view section) {
  TDBIniFile::EraseSection(section);
  if (autoUpdate_) UpdateFile();
}

void TIBIniFile::UpdateFile() {
  db::TTransaction& transaction = Transaction();
  // Commit ends the transaction, so Start opens a fresh one for the reads and writes that follow.
  if (transaction.IsActive()) transaction.Commit();
  transaction.Start();
}

void TIBIniFile::SetAutoUpdate(bool autoUpdate) {
  autoUpdate_ = autoUpdate;
  // Commits what is pending even when autoUpdate is being switched off.
  UpdateFile();
}

}  // namespace runtime
