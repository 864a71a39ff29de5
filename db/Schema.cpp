#include "db/Schema.h"

#include <filesystem>
#include <system_error>

#include "db/Script.h"

namespace db {

TDatabase CreateSchemaDatabase(const TConnectParams& params) {
  TDatabase database = TDatabase::Create(params);
  try {
    for (const TSchemaScript& script : SchemaScripts()) {
      RunScript(database, script.text, script.name);
    }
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
