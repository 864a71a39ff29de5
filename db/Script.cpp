/*
 * Splits isql-style script text into statements and runs them one by one against an open database.
 * SplitScript scans the text once, skipping quoted strings and comments and counting lines as it
 * goes. It hands each span up to the current terminator to a finish step. That step drops leading
 * comments, records the statement's own line, and turns SET TERM into a new terminator instead of
 * a statement. RunScript then skips isql-only commands, refuses commands that would change the
 * connection, and executes the rest.
 */
#include "db/Script.h"

#include <cctype>

namespace db {

namespace {

std::string Upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Words separated by blanks, upper case.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t end = i;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    if (end > i) words.push_back(Upper(text.substr(i, end - i)));
    i = end;
  }
  return words;
}

// Leading comments and blanks do not make a statement.
std::string_view SkipComments(std::string_view text) {
  for (;;) {
    text = Trim(text);
    if (text.substr(0, 2) == "--") {
      const auto end = text.find('\n');
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    } else if (text.substr(0, 2) == "/*") {
      // An unterminated block comment swallows the rest, so such text counts as no statement at
      // all.
      const auto end = text.find("*/");
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 2);
    } else {
      return text;
    }
  }
}

}  // namespace

std::vector<TScriptStatement> SplitScript(std::string_view script) {
  std::vector<TScriptStatement> statements;
  std::string terminator = ";";
  std::size_t start = 0;
  int line = 1;
  int startLine = 1;
  std::size_t i = 0;

  auto finish = [&](std::size_t end) {
    std::string_view raw = script.substr(start, end - start);
    // Count the lines of leading blanks and comments so the statement's own line is reported.
    const std::string_view body = SkipComments(raw);
    if (!body.empty()) {
      const std::size_t offset = static_cast<std::size_t>(body.data() - raw.data());
      int bodyLine = startLine;
      for (std::size_t k = 0; k < offset; ++k) bodyLine += raw[k] == '\n';
      // Only the first 16 characters are split to test for SET TERM, so long statements are not
      // broken into words here.
      const std::vector<std::string> words = Words(body.substr(0, 16));
      if (words.size() >= 2 && words[0] == "SET" && words[1] == "TERM") {
        const std::vector<std::string> all = Words(body);
        // For "SET TERM ^ " (the old terminator already cut off) the new terminator is "^". A SET
        // TERM without a third word changes nothing and is still dropped.
        if (all.size() >= 3) {
          // Keep the terminator's own spelling.
          const auto at = body.find_first_not_of(" \t\r\n", Upper(body).find("TERM") + 4);
          terminator = std::string(Trim(body.substr(at)));
        }
      } else {
        statements.push_back({std::string(body), bodyLine});
      }
    }
  };

  while (i < script.size()) {
    const char c = script[i];
    // A doubled quote inside a string is an escaped quote, not its end; newlines inside strings
    // still count towards line numbers.
    if (c == '\'' || c == '"') {
      std::size_t end = i + 1;
      while (end < script.size()) {
        if (script[end] == '\n') ++line;
        if (script[end] == c) {
          if (end + 1 < script.size() && script[end + 1] == c) {
            end += 2;
            continue;
          }
          break;
        }
        ++end;
      }
      // An unterminated string leaves i past the end, so the remaining text becomes the last
      // statement.
      i = end + 1;
    } else if (c == '-' && i + 1 < script.size() && script[i + 1] == '-') {
      while (i < script.size() && script[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < script.size() && script[i + 1] == '*') {
      // An unterminated block comment runs to the end of the script.
      std::size_t end = script.find("*/", i + 2);
      end = end == std::string_view::npos ? script.size() : end + 2;
      for (std::size_t k = i; k < end; ++k) line += script[k] == '\n';
      i = end;
    } else if (script.compare(i, terminator.size(), terminator) == 0) {
      // The match is exact and case-sensitive, and is only tried outside quotes and comments.
      finish(i);
      i += terminator.size();
      start = i;
      // startLine is the line where the text after the terminator begins; finish adds any lines
      // taken by leading blanks and comments.
      startLine = line;
    } else {
      // The newline that ends a -- comment is not consumed by that branch, so it is counted here.
      if (c == '\n') ++line;
      ++i;
    }
  }
  // Text after the last terminator becomes a statement only if something other than blanks and
  // comments remains.
  if (start < script.size()) finish(script.size());
  return statements;
}

void RunScript(TDatabase& database, std::string_view script, std::string_view scriptName) {
  for (const TScriptStatement& statement : SplitScript(script)) {
    // Only the first 40 characters are split, since the statement is classified by its leading
    // words alone.
    const std::vector<std::string> words = Words(statement.text.substr(0, 40));
    if (words.empty()) continue;
    if (words[0] == "COMMIT" || words[0] == "ROLLBACK") continue;
    if (words[0] == "SET" && words.size() >= 2 &&
        (words[1] == "SQL" || words[1] == "NAMES" || words[1] == "BAIL" || words[1] == "AUTODDL" ||
         words[1] == "ECHO")) {
      continue;
    }
    // These would attach to or create another database, so the script stops at that statement
    // instead of skipping it.
    if (words[0] == "CONNECT" || (words.size() >= 2 && words[0] == "CREATE" &&
                                  (words[1] == "DATABASE" || words[1] == "SCHEMA"))) {
      throw TDbError(std::string(scriptName) + ", line " + std::to_string(statement.line) +
                     ": a script runs on an open database and cannot change it.");
    }
    try {
      TTransaction transaction(database, kSnapshot);
      ExecuteImmediate(transaction, statement.text);
      transaction.Commit();
    } catch (const TDbError& error) {
      // The rethrown error keeps the engine's codes and puts the script name and the statement's
      // first line in front of the message.
      throw TDbError(std::string(scriptName) + ", line " + std::to_string(statement.line) + ":\n" +
                         error.what(),
                     error.Codes());
    }
  }
}

}  // namespace db
