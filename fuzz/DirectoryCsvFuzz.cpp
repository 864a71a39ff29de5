// Any bytes given as a directory CSV file end in rows that keep every rule of
// the directory, or in one refusal naming a line: never a crash, another
// exception, or a row with a control character, an empty or too long text,
// a limit below its money left or a code twice.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "reports/DirectoryCsvReader.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

std::size_t Characters(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

void CheckText(const std::string& text, std::size_t width) {
  Require(!text.empty() && Characters(text) <= width);
  for (unsigned char c : text) Require((c >= ' ' || c == '\t') && c != 0x7F);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const std::vector<reports::TDirectoryCsvRow> rows = reports::ParseDirectoryCsv(text);
    Require(rows.size() <= reports::kMaxDirectoryCsvRows);
    std::set<std::string> codes;
    int line = 1;
    for (const reports::TDirectoryCsvRow& row : rows) {
      Require(row.line > line);
      line = row.line;
      CheckText(row.code, 12);
      CheckText(row.name, 52);
      CheckText(row.group, 50);
      Require(row.moneyLimit >= 0 && row.moneyLeft <= row.moneyLimit);
      Require(row.resetInterval > 0 && row.resetInterval <= 365);
      Require(codes.insert(row.code).second);
    }
  } catch (const reports::TDirectoryCsvError& error) {
    Require(error.Line() >= 1);
    Require(std::string_view(error.what()).starts_with("line " + std::to_string(error.Line()) + ": "));
  }
  return 0;
}
