// Runs isql scripts (the schema scripts and their patches) without isql.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/Database.h"

namespace db {

struct TScriptStatement {
  std::string text;  // without its terminator
  int line = 0;      // where it starts, from 1
};

// Cuts a script into statements at its terminator, which SET TERM changes
// (the SET TERM commands themselves are not returned). Terminators inside
// quotes and comments do not count. A text after the last terminator is a
// statement too.
std::vector<TScriptStatement> SplitScript(std::string_view script);

// Runs each statement in a transaction of its own, committed at once, so a
// later statement sees the objects made by an earlier one. The isql commands
// SET SQL DIALECT, SET NAMES, SET BAIL, SET AUTODDL, SET ECHO, COMMIT and
// ROLLBACK are accepted and have nothing left to do. Stops at the first
// failure with a TDbError naming the script and line.
void RunScript(TDatabase& database, std::string_view script, std::string_view scriptName = "script");

}  // namespace db
