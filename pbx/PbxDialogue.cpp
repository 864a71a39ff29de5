/*
 * Stateless text helpers shared by the drivers. They gather and test the PBX answer buffer, spot
 * control characters, and classify modem answers against the configured strings. They also fill
 * modem templates, parse a Definity COR listing and build its change command, and read Siemens
 * list pages.
 */
#include "pbx/PbxDialogue.h"

#include <cctype>
#include <cstdio>

namespace pbx {

namespace {

bool Occurs(std::string_view buffer, const std::string& answer) {
  return !answer.empty() && buffer.find(answer) != std::string_view::npos;
}

// Every 'n' or 'N' in the pattern becomes the argument: "*7N#" with "105" gives "*7105#". Other
// characters are copied, so a template cannot hold a literal n.
std::string FillTemplate(const std::string& pattern, std::string_view argument) {
  std::string text;
  for (const char c : pattern) {
    if (c == 'n' || c == 'N') {
      text += argument;
    } else {
      text += c;
    }
  }
  return text;
}

bool IsCodeChar(char c) { return c == '#' || c == '*' || std::isdigit(static_cast<unsigned char>(c)); }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

std::string ListPrefix(int n) { return "List " + std::to_string(n) + ": "; }

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Bytes below 0x20 and DEL count as control characters; bytes of 0x80 and above do not.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

}  // namespace

// The whole buffer is normalised again after each append, so a "\r\n" split between two receptions
// still becomes one '\r': "ab\r" followed by "\ncd" yields "ab\rcd". A lone '\n' also becomes
// '\r'.
void AppendAnswer(std::string& answer, std::string_view received) {
  answer += received;
  std::string normalized;
  normalized.reserve(answer.size());
  for (std::size_t i = 0; i < answer.size(); ++i) {
    if (answer[i] == '\r' && i + 1 < answer.size() && answer[i + 1] == '\n') {
      normalized += '\r';
      ++i;
    } else if (answer[i] == '\n') {
      normalized += '\r';
    } else {
      normalized += answer[i];
    }
  }
  answer = std::move(normalized);
}

bool AnswerEndsWith(std::string_view answer, std::string_view text) {
  std::string_view buffer = answer;
  while (!buffer.empty()) {
    const char last = buffer.back();
    // Trailing NUL, tab, newline, CR and blank are ignored. An answer made only of these never
    // matches, not even an empty text.
    if (last != '\0' && last != '\t' && last != '\n' && last != '\r' && last != ' ') break;
    buffer.remove_suffix(1);
  }
  if (buffer.empty()) return false;
  return buffer.size() >= text.size() && buffer.substr(buffer.size() - text.size()) == text;
}

bool LastAnswerLineIs(std::string_view answer, std::string_view text) {
  std::string_view buffer = answer;
  if (buffer.empty()) return false;
  while (!buffer.empty() && buffer.back() == '\r') buffer.remove_suffix(1);
  if (buffer == text) return true;
  if (buffer.size() < text.size() + 1) return false;
  return buffer.substr(buffer.size() - text.size()) == text && buffer[buffer.size() - text.size() - 1] == '\r';
}

bool SafeCommandText(std::string_view text) {
  for (const char c : text) {
    if (IsControl(c)) return false;
  }
  return true;
}

std::string VisibleText(std::string_view text) {
  std::string visible;
  for (const char c : text) {
    if (IsControl(c)) {
      char escaped[8];
      // Each control byte is shown as "\xHH", so CR becomes "\x0D".
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
      visible += escaped;
    } else {
      visible += c;
    }
  }
  return visible;
}

TModemAnswer ClassifyModemAnswer(const TModemSettings& settings, std::string_view buffer) {
  // Empty answer strings never match. The cast below relies on the enum starting with roger,
  // success, failure and other, in that order.
  const bool found[] = {Occurs(buffer, settings.answerRoger), Occurs(buffer, settings.answerSuccess),
                        Occurs(buffer, settings.answerFailure), Occurs(buffer, settings.answerOther)};
  int count = 0;
  int which = 0;
  for (int i = 0; i < 4; ++i) {
    if (found[i]) {
      ++count;
      which = i;
    }
  }
  if (count == 0) return TModemAnswer::kNone;
  if (count > 1) return TModemAnswer::kAmbiguous;
  return static_cast<TModemAnswer>(which);
}

std::string ModemCommandFor(const TModemSettings& settings, std::string_view command, std::string& internalError) {
  internalError.clear();
  if (command.size() < 2) {
    internalError = "Modem command too short.";
    return {};
  }
  const std::string_view argument = command.substr(1);
  switch (command[0]) {
    case 'a':
      return FillTemplate(settings.blockExtCommand, argument);
    case 'b':
      return FillTemplate(settings.unblockExtCommand, argument);
    case 'c':
      return FillTemplate(settings.blockPinCommand, argument);
    case 'd':
      return FillTemplate(settings.unblockPinCommand, argument);
    case 'x':
      return std::string(argument);
    default:
      internalError = std::string("Modem command abbr code ") + command[0];
      return {};
  }
}

std::vector<TDefinityCor> ParseDefinityCors(std::string_view answer) {
  std::vector<TDefinityCor> records;
  std::size_t pos = 0;
  while (true) {
    // Each record starts at a "\rd" pair, and its code is the run of digits, '#' and '*' that
    // follows.
    const std::size_t start = answer.find("\rd", pos);
    if (start == std::string_view::npos) break;
    std::size_t i = start + 2;
    const std::size_t codeStart = i;
    while (i < answer.size() && IsCodeChar(answer[i])) ++i;
    if (i >= answer.size()) break;  // the code runs to the end: an unfinished record
    TDefinityCor record;
    record.code = std::string(answer.substr(codeStart, i - codeStart));
    // The COR is looked for on the record's own line only: a record without
    // one must not take the next record's code as its class.
    while (i < answer.size() && answer[i] != '\r' && !IsDigit(answer[i])) ++i;
    int cor = 0;
    while (i < answer.size() && IsDigit(answer[i]) && cor < 100000) cor = cor * 10 + (answer[i++] - '0');
    record.cor = cor;
    pos = i;
    // A "\rd" followed directly by a non-code character gives an empty code, and that record is
    // skipped.
    if (!record.code.empty()) records.push_back(std::move(record));
  }
  return records;
}

// Example: code "1234" with COR 1 gives "cchange authorization-code
// 1234\r\nf0001ff01\r\nf802bff01\r\nd1234\r\nd1\r\nt".
std::string DefinityChangeCommand(const std::string& code, int cor) {
  return "cchange authorization-code " + code + "\r\nf0001ff01\r\nf802bff01\r\nd" + code + "\r\nd" +
         std::to_string(cor) + "\r\nt";
}

// Returns the text after "List n: " up to the first NUL, tab, newline, CR or blank, or empty when
// the prefix is absent. "List 1: " does not match inside "List 11: ".
std::string SiemensListEntry(std::string_view page, int n) {
  const std::string prefix = ListPrefix(n);
  const std::size_t at = page.find(prefix);
  if (at == std::string_view::npos) return {};
  std::string entry;
  for (std::size_t i = at + prefix.size(); i < page.size(); ++i) {
    const char c = page[i];
    if (c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' ') break;
    entry += c;
  }
  return entry;
}

// True only when "List n: " is directly followed by the text and "Select List" appears anywhere on
// the page.
bool SiemensPageShows(std::string_view page, int n, std::string_view text) {
  return Contains(page, ListPrefix(n) + std::string(text)) && Contains(page, "Select List");
}

}  // namespace pbx
