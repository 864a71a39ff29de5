#include "db/Schema.h"

#include <filesystem>
#include <system_error>

#include "db/Script.h"

namespace db {

TDatabase CreateSchemaDatabase(const TConnectParams& params) {
  // Each statement commits metadata; without forced writes meanwhile the
  // schema builds in a fraction of the time. They are on when the file is done.
  TDatabase database = TDatabase::Create(params, false);
  try {
    for (const TSchemaScript& script : SchemaScripts()) {
      RunScript(database, script.text, script.name);
    }
    database.Close();
    SetForcedWrites(params, true);
    database = TDatabase(params);
  } catch (...) {
    try {
      database.Close();
    } catch (...) {
      // Still remove what we created.
    }
    if (IsLocalDatabase(params.database)) {
      std::error_code ignored;
      std::filesystem::remove(params.database, ignored);
    }
    throw;
  }
  return database;
}

}  // namespace db
