// Ready raw-data formats for the call-detail output of common exchanges.
// Each one follows the exchange maker's published description of its call
// record; the database receives them as rows of CALL_STRING_SCHEMA
// (the patches in db/patches/ that brought them hold the same names and
// texts).
#pragma once

#include <string_view>
#include <vector>

namespace calls {

struct TFormatPreset {
  std::string_view name;  // CALL_STRING_SCHEMA.NAME
  std::string_view text;  // the schema in canonical form
  std::string_view source;  // the document the layout comes from
};

const std::vector<TFormatPreset>& FormatPresets();

}  // namespace calls
