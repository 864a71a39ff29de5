// The ready formats reach databases through schema version 007: a new
// database has them, and an existing one gets the missing ones without its
// own formats being touched.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "calls/FormatPresets.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "db/Script.h"
#include "tests/db/TempDatabase.h"

namespace {

std::map<std::string, std::string> Formats(db::TDatabase& database) {
  db::TTransaction transaction(database, db::kReadCommitted);
  db::TStatement select(transaction, "select NAME, TEXT from CALL_STRING_SCHEMA");
  select.Execute();
  std::map<std::string, std::string> formats;
  while (select.Fetch()) formats[db::AsString(select.Field(0))] = db::AsString(select.Field(1));
  transaction.Commit();
  return formats;
}

std::string_view Patch007() {
  for (const db::TSchemaScript& script : db::SchemaScripts()) {
    if (script.name == "patches/007.sql") return script.text;
  }
  ADD_FAILURE() << "no patch 007";
  return {};
}

TEST(FormatPresetsDb, ANewDatabaseHasEveryPresetAsWritten) {
  dbtest::TTempDatabase temp;
  db::TDatabase database = temp.Connect();
  const auto formats = Formats(database);
  EXPECT_EQ(formats.size(), calls::FormatPresets().size());
  for (const calls::TFormatPreset& preset : calls::FormatPresets()) {
    const auto found = formats.find(std::string(preset.name));
    ASSERT_NE(found, formats.end()) << preset.name;
    EXPECT_EQ(found->second, preset.text) << preset.name;
  }
}

TEST(FormatPresetsDb, ThePatchAddsOnlyNamesTheDatabaseDoesNotUse) {
  dbtest::TTempDatabase temp;
  db::TDatabase database = temp.Connect();
  const calls::TFormatPreset& mine = calls::FormatPresets().front();
  {
    // As a database before 007: the user's own format under a preset's name.
    db::TTransaction transaction(database, db::kReadCommitted);
    db::ExecuteImmediate(transaction, "delete from CALL_STRING_SCHEMA");
    db::TStatement insert(transaction, "insert into CALL_STRING_SCHEMA (NAME, TEXT) values (:N, :T)");
    insert.Set("N", mine.name).Set("T", "(DAY:2)\\r\\n").Execute();
    insert.Set("N", "Our exchange").Set("T", "(HOUR:2)\\r\\n").Execute();
    transaction.Commit();
  }
  db::RunScript(database, Patch007(), "007.sql");
  const auto formats = Formats(database);
  EXPECT_EQ(formats.size(), calls::FormatPresets().size() + 1);
  EXPECT_EQ(formats.at(std::string(mine.name)), "(DAY:2)\\r\\n");
  EXPECT_EQ(formats.at("Our exchange"), "(HOUR:2)\\r\\n");
  for (const calls::TFormatPreset& preset : calls::FormatPresets()) {
    if (preset.name != mine.name) EXPECT_EQ(formats.at(std::string(preset.name)), preset.text);
  }
}

}  // namespace
