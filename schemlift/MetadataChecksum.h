// The checksum that identifies a database's schema version: a sum over the
// metadata script the extractor writes, outside comments and ignoring blanks,
// so that comments (which carry the file name, owner and page size) do not
// change it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace schemlift {

// Joins the script's lines with carriage returns, each line that holds a
// blank, a control character or a double quote enclosed in double quotes
// with its inner quotes doubled.
std::string JoinScriptLines(std::string_view script);

// The checksum of a joined text: the codes (as unsigned bytes) of the
// characters outside /* */ comments that are 33 or more. "/*" and "*/" also
// consume the character after them, which counts when the depth is then 0.
// Wraps around as a signed 32-bit integer.
std::int32_t ChecksumOfText(std::string_view text);

// ChecksumOfText(JoinScriptLines(script)).
std::int32_t MetadataChecksum(std::string_view script);

}  // namespace schemlift
