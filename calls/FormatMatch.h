// Which raw-data format fits a capture: every candidate format scans the first
// lines of a day file (or any file of captured lines) the way the call stream
// processor scans the stream, and the candidates are ranked by the share of
// those lines in which a call string of theirs begins.
//
// Plain logic: the raw data formats window and `dialtrove-tool schema --match`
// both use it. Nothing here throws on bad input: a format whose text does not
// load simply parses nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace calls {

// How much of a file is tried: its first lines up to either bound.
inline constexpr std::size_t kMatchSampleBytes = 64 * 1024;
inline constexpr std::size_t kMatchSampleLines = 200;

struct TFormatCandidate {
  std::string name;
  std::string text;  // schema text
};

struct TFormatMatch {
  std::string name;
  std::size_t parsedLines = 0;  // lines in which a call string begins
  std::size_t lines = 0;        // lines tried (blank lines and the day file's header left out)
  bool valid = true;            // false when the format's text does not load
  // parsedLines / lines; 0 for an empty sample.
  double Share() const;
};

// The first kMatchSampleBytes of a file, or why it cannot be read (the
// system's text, e.g. "No such file or directory").
struct TMatchSample {
  std::string text;
  std::string error;  // empty when read
};
TMatchSample ReadMatchSample(const std::string& path);

// Ranks the candidates on the start of a capture: best share first, equal
// shares by name. A line ends at a line feed, a carriage return or both. Only the first kMatchSampleLines lines (within
// kMatchSampleBytes) count; a record may run on past the last of them into
// the rest of capture, as the three nulls after a line end do.
std::vector<TFormatMatch> MatchFormats(std::string_view capture,
                                       const std::vector<TFormatCandidate>& candidates);

// The share as a percentage with one decimal, rounded down so that only a
// full match shows 100: "100.0", "99.5", "0.0".
std::string ShareText(const TFormatMatch& match);

}  // namespace calls
