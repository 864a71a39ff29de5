// A new database with the current schema in a temporary folder, removed
// with the fixture. Tests that need a database hold one of these.
#pragma once

#include <unistd.h>

#include <stdexcept>
#include <system_error>
#include <filesystem>
#include <functional>
#include <string>

#include "db/Database.h"
#include "db/Schema.h"

namespace dbtest {

inline std::filesystem::path MakeTempFolder() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "dialtrove-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// Building the schema takes seconds (each statement commits its metadata),
// and every test runs in a process of its own, so the built schema is kept
// in the temporary folder under a name that changes with the scripts, and
// every test starts from a copy of that file.
inline std::filesystem::path SchemaTemplate() {
  static const std::filesystem::path path = [] {
    std::string scripts;
    for (const db::TSchemaScript& script : db::SchemaScripts()) scripts += script.text;
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("dialtrove-schema-" + std::to_string(getuid()) + "-" +
         std::to_string(std::hash<std::string>{}(scripts)) + ".fdb");
    if (!std::filesystem::exists(file)) {
      // Built under a name of its own and renamed, so a concurrent test never copies half a file.
      const std::filesystem::path folder = MakeTempFolder();
      const std::filesystem::path built = folder / "TEMPLATE.FDB";
      db::CreateSchemaDatabase({built.string(), "DIALTROVE", "test"}).Close();
      std::filesystem::rename(built, file);
      std::filesystem::remove_all(folder);
    }
    return file;
  }();
  return path;
}

class TTempDatabase {
 public:
  TTempDatabase() : folder_(MakeTempFolder()) {
    params_ = {(folder_ / "DIALTROVE.FDB").string(), "DIALTROVE", "test"};
    std::filesystem::copy_file(SchemaTemplate(), params_.database);
  }
  ~TTempDatabase() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  TTempDatabase(const TTempDatabase&) = delete;
  TTempDatabase& operator=(const TTempDatabase&) = delete;

  const db::TConnectParams& Params() const { return params_; }
  const std::filesystem::path& Folder() const { return folder_; }
  std::string Path() const { return params_.database; }
  // A new connection to the database.
  db::TDatabase Connect() const { return db::TDatabase(params_); }

 private:
  std::filesystem::path folder_;
  db::TConnectParams params_;
};

}  // namespace dbtest
