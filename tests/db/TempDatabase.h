// A new database with the current schema in a temporary folder, removed
// with the fixture. Tests that need a database hold one of these.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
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

class TTempDatabase {
 public:
  TTempDatabase() : folder_(MakeTempFolder()) {
    params_ = {(folder_ / "DIALTROVE.FDB").string(), "DIALTROVE", "test"};
    db::CreateSchemaDatabase(params_).Close();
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
