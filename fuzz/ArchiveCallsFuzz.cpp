// Any bytes as a call entry, in both text encodings. No crash; every record
// handed on has its values in range and adds to the totals without overflow,
// and a UTF-8 record is read back the same after it is written again.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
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
    archive::TCallTotals totals;
    std::string again;
    try {
      const std::int64_t records =
          archive::DecodeCalls(bytes, encoding, "CALL001", [&](const calls::TCallData& call) {
            Require(std::isfinite(call.DateTime) && call.DateTime >= archive::kFirstDateTime &&
                    call.DateTime < archive::kPastLastDateTime);
            Require(!call.Duration || *call.Duration >= 0);
            Require(!call.Pulses || *call.Pulses >= 0);
            Require(!call.RawCharge || std::fabs(*call.RawCharge) <= archive::kLargestCharge);
            Require(!call.Vat || std::fabs(*call.Vat) <= archive::kLargestCharge);
            totals.Add(call);
            if (encoding == archive::TTextEncoding::kUtf8) {
              again.clear();
              archive::TFieldWriter writer(again, encoding);
              archive::WriteCallRecord(writer, call);
              archive::TFieldReader reader(again, encoding);
              Require(archive::ReadCallRecord(reader) == call && reader.AtEnd());
            }
          });
      Require(records == totals.count);
    } catch (const archive::TArchiveError&) {
    }
  }
  return 0;
}
