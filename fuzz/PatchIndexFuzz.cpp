// The update tool's index of versions. The input is the index file, then
// optionally a NUL byte, a version name, a NUL byte and a checksum in
// decimal. Registering an unknown checksum under a valid version name makes
// the index (and the index saved and read back) give that version for it, and
// changes the version of no other checksum.
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "schemlift/PatchIndex.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The numbers written in the text, as checksums to look up.
std::vector<std::int32_t> Numbers(std::string_view text) {
  std::vector<std::int32_t> numbers{0};
  for (size_t i = 0; i < text.size() && numbers.size() < 32;) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (error == std::errc() && end != text.data() + i) {
      numbers.push_back(value);
      i = static_cast<size_t>(end - text.data());
    } else {
      ++i;
    }
  }
  return numbers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t first = input.find('\0');
  const std::string_view text = input.substr(0, first);
  std::string version = "005";
  std::int32_t checksum = 123456;
  if (first != std::string_view::npos) {
    std::string_view rest = input.substr(first + 1);
    const size_t second = rest.find('\0');
    version = std::string(rest.substr(0, second));
    if (second != std::string_view::npos) {
      rest.remove_prefix(second + 1);
      std::from_chars(rest.data(), rest.data() + rest.size(), checksum);
    }
  }

  schemlift::TPatchIndex index = schemlift::TPatchIndex::Parse(text);
  const std::vector<std::int32_t> numbers = Numbers(text);
  std::vector<std::optional<std::string>> before;
  for (std::int32_t number : numbers) before.push_back(index.VersionOf(number));
  // Saved and read back, the index answers the same.
  const schemlift::TPatchIndex reread = schemlift::TPatchIndex::Parse(index.Text());
  for (size_t i = 0; i < numbers.size(); ++i) Require(reread.VersionOf(numbers[i]) == before[i]);

  if (!schemlift::IsVersionName(version) || index.VersionOf(checksum)) return 0;
  index.Register(version, checksum);
  for (const schemlift::TPatchIndex& registered : {index, schemlift::TPatchIndex::Parse(index.Text())}) {
    const std::optional<std::string> found = registered.VersionOf(checksum);
    Require(found && SameName(*found, version));
    for (size_t i = 0; i < numbers.size(); ++i) {
      if (numbers[i] != checksum) Require(registered.VersionOf(numbers[i]) == before[i]);
    }
  }
  return 0;
}
