/*
 * Converts between queue entries and the "command retries" text kept in table COMMAND. It builds
 * the select and delete statements that pick one driver's rows by their first letter, and turns an
 * encoded command into operator text through a code describer. FillFormat gives messages a single
 * substitution without printf.
 */
#include "pbx/CommandEncoding.h"

#include <charconv>

namespace pbx {

namespace {

// An empty letter set yields "(1 = 0)", which matches no row, so the statements select or delete
// nothing. For "ab" the loop writes the 'b' line first and the 'a' line last: "(COMMAND like 'b%')
// or\n(COMMAND like 'a%')". The loop stops above index 0 because that letter is written without
// the trailing "or".
std::string WhereLines(std::string_view letters) {
  std::string text;
  if (letters.empty()) return "(1 = 0)";
  for (std::size_t i = letters.size() - 1; i >= 1; --i) {
    text += "(COMMAND like '";
    text += letters[i];
    text += "%') or\n";
  }
  text += "(COMMAND like '";
  text += letters[0];
  text += "%')";
  return text;
}

}  // namespace

TQueueEntry ParseStoredCommand(std::string_view text) {
  // Only the last blank splits, so "xatz dt 3" gives the command "xatz dt" with 3 retries. A
  // trailing number below -1 is raised to -1 by ClampRetries.
  const std::size_t blank = text.rfind(' ');
  if (blank != std::string_view::npos) {
    const std::string_view number = text.substr(blank + 1);
    int retries = 0;
    const char* end = number.data() + number.size();
    const auto [ptr, ec] = std::from_chars(number.data(), end, retries);
    // from_chars must consume the whole tail. "a105 2x" and "a105 " both keep the full text as the
    // command, with the default 2 retries.
    if (!number.empty() && ec == std::errc() && ptr == end) {
      return {std::string(text.substr(0, blank)), ClampRetries(retries)};
    }
  }
  return {std::string(text), kDefaultStoredRetries};
}

std::string StoredCommandText(const TQueueEntry& entry) {
  return entry.command + " " + std::to_string(ClampRetries(entry.retries));
}

std::string SelectCommandsSql(std::string_view letters) {
  return "select COMMAND from COMMAND where\n" + WhereLines(letters);
}

std::string DeleteCommandsSql(std::string_view letters) {
  return "delete from COMMAND where\n" + WhereLines(letters);
}

std::string DescribeCommand(std::string_view command, ICodeDescriber& describer, std::string& internalError) {
  internalError.clear();
  // A lone letter has no argument, so it is rejected before command[0] and substr(1) are used.
  if (command.size() < 2) {
    internalError = "Encoded command too short.";
    return {};
  }
  const std::string argument(command.substr(1));
  switch (command[0]) {
    case 'a':
    case 'm':
      return "Block extension " + describer.DescribeExtension(argument);
    case 'b':
    case 'n':
      return "Unblock extension " + describer.DescribeExtension(argument);
    case 'c':
    case 'o':
      return "Block code " + describer.DescribePinCode(argument);
    case 'd':
    case 'p':
      return "Unblock code " + describer.DescribePinCode(argument);
    case 'q':
      return "Add code " + describer.DescribePinCode(argument);
    case 'r':
      return "Erase code " + describer.DescribePinCode(argument);
    case 'x':
    case 'y':
      return "<Custom command> " + argument;
    default:
      internalError = std::string("Unsupported command abbr code ") + command[0];
      return {};
  }
}

// Only the first "%s" is replaced: "%s of %s" with "x" gives "x of %s", and a format without "%s"
// comes back unchanged.
std::string FillFormat(std::string_view format, std::string_view text) {
  const std::size_t at = format.find("%s");
  if (at == std::string_view::npos) return std::string(format);
  std::string result(format.substr(0, at));
  result += text;
  result += format.substr(at + 2);
  return result;
}

}  // namespace pbx
