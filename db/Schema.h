// The database schema this program expects, built by the scripts in db/schema/.
#pragma once

#include <string_view>
#include <vector>

#include "db/Database.h"

namespace db {

inline constexpr std::string_view kSchemaVersion = "004";

struct TSchemaScript {
  std::string_view name;  // file name, e.g. "01-tables.sql"
  std::string_view text;
};

// The schema scripts in the order they run (built into the program).
const std::vector<TSchemaScript>& SchemaScripts();

// Creates a new database file and builds the schema in it. When a script
// fails the new file is removed again and the TDbError propagates; an
// existing file is never touched (creating over it fails).
TDatabase CreateSchemaDatabase(const TConnectParams& params);

}  // namespace db
