/*
 * Lists the stored raw-data formats and checks an edited one before it is stored. The name is
 * trimmed and compared with the other names. The text is stripped of line breaks, parsed as a call
 * string schema and replaced by its canonical text, whose length is then limited.
 */
#include "calls/SchemaLibrary.h"

#include <algorithm>

#include "calls/CallString.h"
#include "calls/CallStreamProcessor.h"

namespace calls {

namespace {

// Drops spaces, tabs, CR and LF at both ends, and a text of only these gives an empty string; for
// example "  ab \r\n" gives "ab".
std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::vector<TSchemaRow> TSchemaLibrary::List() {
  db::TTransaction transaction(database_, db::kReadCommitted);
  db::TStatement select(transaction, "select NAME, TEXT from CALL_STRING_SCHEMA order by NAME");
  select.Execute();
  std::vector<TSchemaRow> rows;
  while (select.Fetch()) {
    rows.push_back({db::AsString(select.Field(0)), db::AsString(select.Field(1))});
  }
  // The read-only transaction is committed only after every row has been fetched.
  transaction.Commit();
  return rows;
}

TSchemaEditCheck CheckSchemaEdit(std::string_view name, std::string_view text,
                                 const std::vector<std::string>& otherNames) {
  TSchemaEditCheck check;
  check.row.name = Trimmed(name);
  // The database compares names without trailing blanks.
  if (std::find(otherNames.begin(), otherNames.end(), check.row.name) != otherNames.end()) {
    check.error = kDuplicateSchemaNameText;
    return check;
  }
  if (check.row.name.size() > kMaxSchemaNameLength) {
    check.error = "A schema name has at most 50 characters.";
    return check;
  }
  std::string oneLine;
  for (const char c : text) {
    if (c != '\r' && c != '\n') oneLine += c;
  }
  TCallString schema;
  // A schema of no columns would never end a call.
  if (!schema.LoadSchema(oneLine) || schema.RecordLength() == 0) {
    check.error = kInvalidSchemaText;
    return check;
  }
  // The length limit applies to this canonical text, not to what was typed; when it is exceeded
  // the row is still filled in alongside the error.
  check.row.text = schema.SchemaText();
  if (check.row.text.size() > kMaxSchemaTextLength) {
    check.error = "A schema has at most 1000 characters.";
  }
  return check;
}

std::string DeleteSchemaQuestion(std::string_view name) {
  std::string question(kDeleteSchemaQuestion);
  question.replace(question.find("%s"), 2, name);
  return question;
}

}  // namespace calls
