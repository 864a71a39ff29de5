// The check of an edited raw-data format before it is stored.
#include "calls/SchemaLibrary.h"

#include <gtest/gtest.h>

#include <string>

namespace calls {
namespace {

TEST(SchemaLibrary, AnEditIsStoredTrimmedAndCanonicalOrRefusedWithItsText) {
  struct TCase {
    std::string name, text;
    std::string error, storedName, storedText;
  };
  const std::string longName(51, 'x');
  const std::string longText(1001, 'a');
  const TCase cases[] = {
      // Typed over lines: the line breaks are not part of the schema.
      {" Office ", "(Year)\r\n (number:17)\n\\r\\n", "", "Office", "(YEAR:2) (phone:17)\\r\\n"},
      {"PBX", "(HOUR:2)\\r\\n", "Schema name already used.", "", ""},
      {"New", "(day:3)", "Invalid call string schema.", "", ""},
      {"New", "{date_time:start}", "Invalid call string schema.", "", ""},  // no columns
      {longName, "(HOUR:2)", "A schema name has at most 50 characters.", "", ""},
      {"New", longText, "A schema has at most 1000 characters.", "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name + " / " + c.text.substr(0, 40));
    const TSchemaEditCheck check = CheckSchemaEdit(c.name, c.text, {"PBX", "Other"});
    EXPECT_EQ(check.error, c.error);
    if (c.error.empty()) {
      EXPECT_EQ(check.row.name, c.storedName);
      EXPECT_EQ(check.row.text, c.storedText);
    }
  }
  EXPECT_EQ(DeleteSchemaQuestion("Office"), "Delete schema Office?");
}

}  // namespace
}  // namespace calls
