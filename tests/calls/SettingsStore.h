// The program's settings store over a new database in a temporary folder,
// committing every write as the program's does.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "runtime/IniFile.h"
#include "tests/db/TempDatabase.h"

namespace calls::testing {

class TSettingsStore {
 public:
  TSettingsStore() : store_(std::make_unique<runtime::TIBIniFile>(database_)) { store_->SetAutoUpdate(true); }

  runtime::TDBIniFile& Store() { return *store_; }

  // The value another connection reads: only what was committed.
  std::string Committed(std::string_view section, std::string_view key) {
    db::TDatabase other = temp_.Connect();
    runtime::TIBIniFile reader(other);
    return reader.ReadString(section, key, "<none>");
  }

 private:
  dbtest::TTempDatabase temp_;
  db::TDatabase database_ = temp_.Connect();
  std::unique_ptr<runtime::TIBIniFile> store_;
};

}  // namespace calls::testing
