// Any bytes as an "EXTENSION" or "PIN_CODE" entry, in both text encodings.
// No crash; every string takes at least its four length bytes, and a string
// split into code, name and group joins back to itself when it has two NULs.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "archive/ArchiveFormat.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const archive::TTextEncoding encoding : {archive::TTextEncoding::kCp1251, archive::TTextEncoding::kUtf8}) {
    try {
      const std::int64_t count = archive::DecodeDirectory(bytes, encoding, [](const archive::TDirectoryEntry& entry) {
        Require(entry.code.find('\0') == std::string::npos && entry.name.find('\0') == std::string::npos);
        Require(archive::SplitDirectoryString(archive::JoinDirectoryString(entry)).code == entry.code);
      });
      Require(count >= 0 && static_cast<std::uint64_t>(count) <= size / 4);
    } catch (const archive::TArchiveError&) {
    }
  }
  return 0;
}
