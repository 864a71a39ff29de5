// The one-line text form of a call record used by dialtrove-tool: the eleven
// stored fields in storage order, separated by tabs; date-times as
// "yyyy-mm-dd hh:nn:ss", numbers in shortest form with ".", an empty field as \N.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "calls/CallData.h"

namespace calls {

constexpr int kStoredFieldCount = 11;

std::string FormatCallRecord(const TCallData& call);

// Parses one line (without its line end). On failure returns empty and, when
// error is given, says which field was wrong. RawString stays empty.
std::optional<TCallData> ParseCallRecord(std::string_view line, std::string* error = nullptr);

// Shortest text that reads back as the same double, with ".".
std::string FormatNumber(double value);

}  // namespace calls
