// The ready formats reach databases through the schema patches that insert
// them: a new database has them all, and an existing one gets the missing
// ones without its own formats being touched.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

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

// The patches that bring ready formats, in version order.
std::vector<db::TSchemaScript> PresetPatches() {
  std::vector<db::TSchemaScript> patches;
  for (const db::TSchemaScript& script : db::SchemaScripts()) {
    if (script.name.starts_with("patches/") &&
        script.text.find("INSERT INTO CALL_STRING_SCHEMA") != std::string_view::npos) {
      patches.push_back(script);
    }
  }
  return patches;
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

TEST(FormatPresetsDb, ThePatchesAddOnlyNamesTheDatabaseDoesNotUse) {
  dbtest::TTempDatabase temp;
  db::TDatabase database = temp.Connect();
  // The user's own formats under the name of a first preset and of a last
  // one, as a database that had them before the patches came.
  const calls::TFormatPreset& first = calls::FormatPresets().front();
  const calls::TFormatPreset& last = calls::FormatPresets().back();
  {
    db::TTransaction transaction(database, db::kReadCommitted);
    db::ExecuteImmediate(transaction, "delete from CALL_STRING_SCHEMA");
    db::TStatement insert(transaction, "insert into CALL_STRING_SCHEMA (NAME, TEXT) values (:N, :T)");
    insert.Set("N", first.name).Set("T", "(DAY:2)\\r\\n").Execute();
    insert.Set("N", last.name).Set("T", "(MONTH:2)\\r\\n").Execute();
    insert.Set("N", "Our exchange").Set("T", "(HOUR:2)\\r\\n").Execute();
    transaction.Commit();
  }
  const std::vector<db::TSchemaScript> patches = PresetPatches();
  ASSERT_GE(patches.size(), 2u);
  for (const db::TSchemaScript& patch : patches) db::RunScript(database, patch.text, patch.name);
  const auto formats = Formats(database);
  EXPECT_EQ(formats.size(), calls::FormatPresets().size() + 1);
  EXPECT_EQ(formats.at(std::string(first.name)), "(DAY:2)\\r\\n");
  EXPECT_EQ(formats.at(std::string(last.name)), "(MONTH:2)\\r\\n");
  EXPECT_EQ(formats.at("Our exchange"), "(HOUR:2)\\r\\n");
  for (const calls::TFormatPreset& preset : calls::FormatPresets()) {
    if (preset.name != first.name && preset.name != last.name) {
      EXPECT_EQ(formats.at(std::string(preset.name)), preset.text) << preset.name;
    }
  }
}

}  // namespace
