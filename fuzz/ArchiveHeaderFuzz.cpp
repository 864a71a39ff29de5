// Any bytes as an archive's "config" entry. No crash; an accepted header has
// its values in range, and one of the current layout whose texts the layout
// can hold is read back the same after it is written again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "archive/ArchiveFormat.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool InRange(double dateTime) { return dateTime >= archive::kFirstDateTime && dateTime < archive::kPastLastDateTime; }

bool TextsFit(const archive::TArchiveHeader& header) {
  if (header.version == archive::kVersionUtf8) return true;
  if (!archive::FitsCp1251(header.comment)) return false;
  for (const auto& list : {header.filterStates, header.filterConditions}) {
    for (const auto& text : list) {
      if (text && !archive::FitsCp1251(*text)) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  archive::TArchiveHeader header;
  try {
    header = archive::DecodeHeader(bytes);
  } catch (const archive::TArchiveError&) {
    return 0;
  }
  Require(InRange(header.created) && InRange(header.fromDate) && InRange(header.toDate));
  Require(header.callCount >= 0 && header.totalDuration >= 0 && header.totalPulses >= 0);
  const std::int64_t largest = archive::ToFixed4(archive::kLargestTotalCharge);
  Require(header.totalRawCharge >= -largest && header.totalRawCharge <= largest);
  Require(header.totalVat >= -largest && header.totalVat <= largest);

  // Totals of up to 2^50 ten-thousandths survive the trip through a real.
  constexpr std::int64_t kExact = std::int64_t{1} << 50;
  const bool exact = std::llabs(header.totalRawCharge) < kExact && std::llabs(header.totalVat) < kExact;
  if ((header.version == archive::kVersionCp1251 || header.version == archive::kVersionUtf8) && exact &&
      TextsFit(header)) {
    Require(archive::DecodeHeader(archive::EncodeHeader(header)) == header);
  }
  return 0;
}
