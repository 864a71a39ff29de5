// The database schema this program expects: the scripts in db/schema/ build
// version 004, the patches in db/patches/ take it on to kSchemaVersion.
#pragma once

#include <string_view>
#include <vector>

#include "db/Database.h"
#include "db/SchemaVersion.h"

namespace db {

struct TSchemaScript {
  std::string_view name;  // file name, e.g. "01-tables.sql" or "patches/005.sql"
  std::string_view text;
};

// The schema scripts and then the patches, in the order they run (built into
// the program).
const std::vector<TSchemaScript>& SchemaScripts();

// Creates a new database file and builds the schema in it. When a script
// fails the new file is removed again and the TDbError propagates; an
// existing file is never touched (creating over it fails).
TDatabase CreateSchemaDatabase(const TConnectParams& params);

}  // namespace db
