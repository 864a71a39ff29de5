// The library of named raw-data formats (call string schemas) in
// CALL_STRING_SCHEMA, and the check of an edited format: its name must be
// new, its text a valid schema, which is stored in canonical form. The
// editing itself is the dataset editing cycle (calls/ui).
//
// TSchemaLibrary reads on the caller's connection in a transaction of its own
// ("read_committed", "rec_version", "nowait"); failures throw db::TDbError.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/Database.h"

namespace calls {

inline constexpr std::string_view kDuplicateSchemaNameText = "Schema name already used.";
inline constexpr std::string_view kActiveSchemaDeleteText = "Cannot delete active schema.";
inline constexpr std::string_view kDeleteSchemaQuestion = "Delete schema %s?";
inline constexpr std::string_view kNewSchemaName = "<New schema>";
inline constexpr std::size_t kMaxSchemaNameLength = 50;
inline constexpr std::size_t kMaxSchemaTextLength = 1000;

struct TSchemaRow {
  std::string name;
  std::string text;
};

class TSchemaLibrary {
 public:
  explicit TSchemaLibrary(db::TDatabase& database) : database_(database) {}

  // Every format, by name.
  std::vector<TSchemaRow> List();

 private:
  db::TDatabase& database_;
};

// The outcome of checking an edit: an error text to show, or the row to store.
struct TSchemaEditCheck {
  std::string error;  // empty when the edit may be stored
  TSchemaRow row;     // trimmed name, canonical text
};

// name and text as typed; line breaks typed in the text are not part of the
// schema. otherNames: the names of every other row.
TSchemaEditCheck CheckSchemaEdit(std::string_view name, std::string_view text,
                                 const std::vector<std::string>& otherNames);

// "Delete schema <name>?"
std::string DeleteSchemaQuestion(std::string_view name);

}  // namespace calls
