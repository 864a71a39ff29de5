/*
 * Builds the schema checksum in two steps: JoinScriptLines rewrites the script as one
 * carriage-return-joined text with some lines quoted, and ChecksumOfText sums its character codes
 * outside comments.
 */
#include "schemlift/MetadataChecksum.h"

namespace schemlift {

namespace {

bool NeedsQuotes(std::string_view line) {
  for (const char c : line) {
    // The unsigned cast keeps bytes 128 and above from counting as blanks; only codes up to 32 and
    // the double quote force quotes.
    if (static_cast<unsigned char>(c) <= ' ' || c == '"') return true;
  }
  return false;
}

}  // namespace

std::string JoinScriptLines(std::string_view script) {
  std::string text;
  text.reserve(script.size() + script.size() / 8);
  bool first = true;
  size_t start = 0;
  while (start < script.size()) {
    // Lines end at CR, LF or CR LF; a final line break opens no empty line.
    size_t end = script.find_first_of("\r\n", start);
    const std::string_view line = script.substr(start, end == std::string_view::npos ? end : end - start);
    if (end == std::string_view::npos) {
      start = script.size();
    } else {
      // CR LF is one break, and a lone CR or LF is one too, so "a\r\n\nb" gives the lines "a", ""
      // and "b".
      start = end + (script[end] == '\r' && end + 1 < script.size() && script[end + 1] == '\n' ? 2 : 1);
    }
    if (!first) text += '\r';
    first = false;
    if (!NeedsQuotes(line)) {
      text.append(line);
      continue;
    }
    text += '"';
    for (const char c : line) {
      // A quote is written twice, so a"b becomes "a""b" inside the enclosing quotes.
      if (c == '"') text += '"';
      text += c;
    }
    text += '"';
  }
  return text;
}

std::int32_t ChecksumOfText(std::string_view text) {
  std::uint32_t sum = 0;
  int depth = 0;
  auto count = [&](size_t at) {
    if (depth == 0 && at < text.size()) {
      const unsigned char code = static_cast<unsigned char>(text[at]);
      // Codes below 33 are skipped, so the joining CRs and any blanks add nothing; for "A B" the
      // joined "\"A B\"" sums 34+65+66+34 = 199.
      if (code >= 33) sum += code;
    }
  };
  size_t i = 0;
  while (i < text.size()) {
    if (i + 1 < text.size() && text[i] == '/' && text[i + 1] == '*') {
      ++depth;
      count(i + 2);
      i += 3;
    } else if (i + 1 < text.size() && text[i] == '*' && text[i + 1] == '/') {
      --depth;
      count(i + 2);
      i += 3;
    } else {
      count(i);
      ++i;
    }
  }
  // The unsigned sum wraps modulo 2^32, and the cast keeps the same bits as a signed value.
  return static_cast<std::int32_t>(sum);
}

std::int32_t MetadataChecksum(std::string_view script) { return ChecksumOfText(JoinScriptLines(script)); }

}  // namespace schemlift
