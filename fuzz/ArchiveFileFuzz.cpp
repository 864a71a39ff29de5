// Any bytes as a whole archive file, read as an import reads it (ZIP
// directory, comment, decryption, inflation, header, directory strings, call
// records, count and totals). No crash, no other error than the archive
// error; an archive that reads whole adds up to its header.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/ArchiveFile.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    archive::TArchiveReader reader(archive::TArchiveReader::TBytes{std::string(reinterpret_cast<const char*>(data), size)});
    const archive::TArchiveSummary summary = archive::CheckArchive(reader);
    Require(summary.totals.count == summary.header.callCount);
    Require(summary.extensions <= summary.header.callCount && summary.pinCodes <= summary.header.callCount);
  } catch (const archive::TArchiveError&) {
  }
  return 0;
}
