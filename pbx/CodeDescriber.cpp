/*
 * Turns extension and PIN codes into readable text by looking up their name and group, each lookup
 * in its own read-only transaction. A code without a row, or a database error, yields the bare
 * code.
 */
#include "pbx/CodeDescriber.h"

namespace pbx {

std::string FormatCodeDescription(const std::string& code, const std::string& name, const std::string& group) {
  // For example, code "101", name "Reception" and group "Front" give: 101 (Reception from "Front"
  // group).
  return code + " (" + name + " from \"" + group + "\" group)";
}

std::string TDatabaseDescriber::DescribeExtension(const std::string& code) {
  return Describe("select NAME, GROUP_NAME\nfrom EXTENSION\nwhere CODE = :CODE", code);
}

std::string TDatabaseDescriber::DescribePinCode(const std::string& code) {
  return Describe("select NAME, GROUP_NAME\nfrom PIN_CODE\nwhere CODE = :CODE", code);
}

std::string TDatabaseDescriber::Describe(const char* sql, const std::string& code) {
  try {
    db::TTransactionParams params = db::kReadCommitted;
    params.readOnly = true;
    db::TTransaction transaction(database_, params);
    db::TStatement statement(transaction, sql);
    statement.Set("CODE", code);
    statement.Execute();
    // Starts as the bare code, which is what a missing row returns.
    std::string text = code;
    if (statement.Fetch()) {
      text = FormatCodeDescription(code, db::AsString(statement.Field(0)), db::AsString(statement.Field(1)));
      statement.Close();
    }
    transaction.Commit();
    return text;
  } catch (const db::TDbError&) {
    return code;
  }
}

}  // namespace pbx
