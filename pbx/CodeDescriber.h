// Descriptions of extensions and PIN codes read from the directory, each
// lookup in a short read-only transaction of its own on the given connection.
#pragma once

#include "db/Database.h"
#include "pbx/CommandEncoding.h"

namespace pbx {

// One thread at a time (the main thread). A database error gives the code alone.
class TDatabaseDescriber final : public ICodeDescriber {
 public:
  explicit TDatabaseDescriber(db::TDatabase& database) : database_(database) {}
  std::string DescribeExtension(const std::string& code) override;
  std::string DescribePinCode(const std::string& code) override;

 private:
  std::string Describe(const char* sql, const std::string& code);
  db::TDatabase& database_;
};

// "%s (%s from \"%s\" group)" with code, name and group.
std::string FormatCodeDescription(const std::string& code, const std::string& name, const std::string& group);

}  // namespace pbx
