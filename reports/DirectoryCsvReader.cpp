/*
 * Parses directory CSV text into checked rows and stops at the first problem with a
 * TDirectoryCsvError that carries the file line. TLineReader hands out physical lines under the
 * size caps, and SplitRecord cuts one line into cells. CheckHeader checks the first non-blank line
 * and ReadRow validates each later one. ParseDirectoryCsv drives them in that order and rejects
 * repeated codes. Line numbers count every physical line, blank lines included.
 */
#include "reports/DirectoryCsvReader.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <istream>
#include <set>
#include <sstream>

namespace reports {

namespace {

// Widths are counted in characters, not bytes.
constexpr std::size_t kCodeWidth = 12, kNameWidth = 52, kGroupWidth = 50;

// Characters of a UTF-8 text (the widths of the columns count characters).
std::size_t Characters(std::string_view text) {
  std::size_t count = 0;
  // Counts each byte that is not a UTF-8 continuation byte (10xxxxxx), so "é" (C3 A9) counts as 1.
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string ImportText(std::string text) {
  // Drops the apostrophe only when the rest would start a formula: "'=x" becomes "=x" and "''x"
  // becomes "'x", but "'abc" stays as it is.
  if (text.size() > 1 && text.front() == '\'' && StartsFormula(std::string_view(text).substr(1))) text.erase(0, 1);
  return text;
}

struct TRecord {
  std::vector<std::string> fields;
  int line = 0;
};

// One line as an RFC 4180 record: quoted fields may hold commas and quotes ("").
TRecord SplitRecord(std::string_view text, int line) {
  TRecord record;
  record.line = line;
  std::string field;
  bool quoted = false, fieldStarted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto code = static_cast<unsigned char>(c);
    // Control bytes other than tab are refused even inside quotes, so a cell never holds a line
    // break.
    if ((code < ' ' && c != '\t') || code == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", code);
      throw TDirectoryCsvError(line, std::string("a control character (") + hex + ") in a cell");
    }
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"' && !fieldStarted) {
      quoted = true;
      fieldStarted = true;
    } else if (c == '"') {
      throw TDirectoryCsvError(line, "a quote inside an unquoted field");
    } else if (c == ',') {
      record.fields.push_back(std::move(field));
      field.clear();
      fieldStarted = false;
    } else {
      field += c;
      fieldStarted = true;
    }
  }
  if (quoted) throw TDirectoryCsvError(line, "a quoted field is not closed on its line");
  // The last cell is always pushed, so "a," gives two cells and the second is empty.
  record.fields.push_back(std::move(field));
  return record;
}

// Reads lines of at most kMaxDirectoryCsvLine bytes (without "\n" and a CR
// before it) and at most kMaxDirectoryCsvSize bytes in all.
class TLineReader {
 public:
  explicit TLineReader(std::istream& in) : in_(in) {}

  // False at the end of the input.
  bool Next(std::string& line) {
    line.clear();
    // Reads byte by byte from the stream buffer, so the caps apply before a long line is stored.
    std::streambuf* buffer = in_.rdbuf();
    if (!buffer) return false;
    bool any = false;
    while (true) {
      const int c = buffer->sbumpc();
      if (c == std::char_traits<char>::eof()) {
        // Bytes after the last newline still form a final line; false comes only when nothing is
        // left.
        if (!any) return false;
        break;
      }
      any = true;
      // size_ counts every byte, line ends included; the message shows the cap in MB (16 << 20 >>
      // 20 = 16).
      if (++size_ > kMaxDirectoryCsvSize) {
        // number_ counts finished lines, so the line being read is number_ + 1.
        throw TDirectoryCsvError(number_ + 1, "the file is larger than " +
                                                  std::to_string(kMaxDirectoryCsvSize >> 20) + " MB");
      }
      if (c == '\n') break;
      // One byte over the cap tells a line of exactly the cap plus its CR.
      if (line.size() > kMaxDirectoryCsvLine) {
        throw TDirectoryCsvError(number_ + 1, "the line is longer than " +
                                                  std::to_string(kMaxDirectoryCsvLine) + " bytes");
      }
      line += static_cast<char>(c);
    }
    ++number_;
    // With a cap of 4096, a line of 4096 bytes plus CR reaches 4097 in the loop, loses the CR and
    // passes; 4097 bytes before the newline fail here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxDirectoryCsvLine) {
      throw TDirectoryCsvError(number_, "the line is longer than " + std::to_string(kMaxDirectoryCsvLine) +
                                            " bytes");
    }
    return true;
  }
  int Number() const { return number_; }

 private:
  std::istream& in_;
  std::size_t size_ = 0;
  int number_ = 0;
};

double ReadNumber(const TRecord& record, int index, const char* what) {
  const std::string_view text = Trim(record.fields[index]);
  double value = 0;
  const char* end = text.data() + text.size();
  const auto parsed = std::from_chars(text.data(), end, value);
  // The whole trimmed cell must parse: from_chars takes no leading "+" and no ",", and isfinite
  // refuses "inf" and "nan".
  if (text.empty() || parsed.ec != std::errc() || parsed.ptr != end || !std::isfinite(value)) {
    throw TDirectoryCsvError(record.line, std::string(what) + " \"" + record.fields[index] +
                                              "\" is not a number (use \".\" for decimals)");
  }
  return value;
}

std::string ReadText(const TRecord& record, int index, const char* what, std::size_t width) {
  // Trimming and apostrophe removal come before the checks, so a cell of blanks counts as empty.
  const std::string text = ImportText(std::string(Trim(record.fields[index])));
  if (text.empty()) throw TDirectoryCsvError(record.line, std::string(what) + " is empty");
  if (Characters(text) > width) {
    throw TDirectoryCsvError(record.line, std::string(what) + " \"" + text + "\" is longer than " +
                                              std::to_string(width) + " characters");
  }
  return text;
}

void CheckHeader(const TRecord& record) {
  std::string header;
  for (std::size_t i = 0; i < record.fields.size(); ++i) {
    // Cells are trimmed, lowered and joined with commas, so " Code ,NAME,..." matches; a missing
    // or extra column does not.
    header += (i ? "," : "") + Lower(Trim(record.fields[i]));
  }
  if (header != kDirectoryCsvHeader) {
    throw TDirectoryCsvError(record.line, "the header row must be \"" + std::string(kDirectoryCsvHeader) + "\"");
  }
}

TDirectoryCsvRow ReadRow(const TRecord& record) {
  if (record.fields.size() != 6) {
    throw TDirectoryCsvError(record.line,
                             "6 fields expected, " + std::to_string(record.fields.size()) + " found");
  }
  TDirectoryCsvRow row;
  row.line = record.line;
  row.code = ReadText(record, 0, "the code", kCodeWidth);
  row.name = ReadText(record, 1, "the name", kNameWidth);
  row.group = ReadText(record, 2, "the group", kGroupWidth);
  row.moneyLimit = ReadNumber(record, 3, "the money limit");
  row.moneyLeft = ReadNumber(record, 4, "the money left");
  row.resetInterval = ReadNumber(record, 5, "the reset interval");
  if (row.moneyLimit < 0) throw TDirectoryCsvError(row.line, "the money limit is negative");
  // Money left may not exceed the limit, and the interval must lie in (0, 365] days, so 0.5 passes
  // and 0 fails.
  if (row.moneyLeft > row.moneyLimit) throw TDirectoryCsvError(row.line, "more money left than its limit");
  if (row.resetInterval <= 0 || row.resetInterval > 365) {
    throw TDirectoryCsvError(row.line, "the reset interval must be more than 0 and at most 365 days");
  }
  return row;
}

}  // namespace

bool StartsFormula(std::string_view text) {
  // Only the first character counts: "-5" and "'x" match, but " =x" does not.
  return !text.empty() && std::string_view("=+-@\t\r'").find(text.front()) != std::string_view::npos;
}

TDirectoryCsvError::TDirectoryCsvError(int line, const std::string& reason)
    : std::runtime_error("line " + std::to_string(line) + ": " + reason), line_(line) {}

std::vector<TDirectoryCsvRow> ParseDirectoryCsv(std::istream& in) {
  TLineReader reader(in);
  std::string line;
  bool header = true;
  std::vector<TDirectoryCsvRow> rows;
  std::set<std::string> codes;
  while (reader.Next(line)) {
    std::string_view text = line;
    // A UTF-8 byte order mark is dropped from the first line only; blank lines are skipped
    // anywhere.
    if (reader.Number() == 1 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (text.empty()) continue;
    const TRecord record = SplitRecord(text, reader.Number());
    if (header) {
      CheckHeader(record);
      header = false;
      continue;
    }
    // Checked before the row is read: with 100000 rows kept, the next data row fails.
    if (rows.size() == kMaxDirectoryCsvRows) {
      throw TDirectoryCsvError(record.line, "more than " + std::to_string(kMaxDirectoryCsvRows) + " rows");
    }
    TDirectoryCsvRow row = ReadRow(record);
    // Codes are compared byte for byte after trimming, so "A1" and "a1" are two codes.
    if (!codes.insert(row.code).second) {
      throw TDirectoryCsvError(row.line, "the code \"" + row.code + "\" appears twice");
    }
    rows.push_back(std::move(row));
  }
  if (in.bad()) throw TDirectoryCsvError(reader.Number() + 1, "the file cannot be read");
  // An empty input, or one of blank lines only, never reached a header.
  if (header) throw TDirectoryCsvError(1, "the header row is missing");
  return rows;
}

std::vector<TDirectoryCsvRow> ParseDirectoryCsv(std::string_view text) {
  std::istringstream in{std::string(text)};
  return ParseDirectoryCsv(in);
}

}  // namespace reports
