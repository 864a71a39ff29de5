/*
 * Ranks candidate call-string schemas by how many sample lines of a capture each one parses.
 * SampleLines cuts the start of the capture into lines within the byte and line bounds and skips
 * the day file header. MatchFormats counts the non-blank lines once, runs Match for every
 * candidate over the same lines, then sorts the results by parsed count and then by name. Match
 * walks the sample the way the stream scan does, jumping a whole record after each parse, and
 * credits a line at most once. ReadMatchSample reads a capture from disk, and ShareText turns a
 * result into a percentage string.
 */
#include "calls/FormatMatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "calls/CallString.h"
#include "calls/DayFile.h"

namespace calls {

namespace {

// A sample line as byte offsets into the capture; counted is false for a line made only of bytes
// up to 32, which the share leaves out.
struct TLine {
  std::size_t begin = 0;
  std::size_t end = 0;  // past the line end
  bool counted = false;
};

// Also true for an empty view, since all_of holds on no elements; space and every control
// character count as blank.
bool IsBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

// The lines that are tried: the first ones, up to kMatchSampleLines counted
// lines within kMatchSampleBytes. A line the byte bound cuts off is left out,
// unless the capture ends there anyway.
std::vector<TLine> SampleLines(std::string_view capture) {
  const std::string_view window = capture.substr(0, std::min(capture.size(), kMatchSampleBytes));
  std::vector<TLine> lines;
  std::size_t counted = 0;
  // The day file's own first line is ours, not the exchange's.
  std::size_t begin = DayFileHeaderLength(window);
  while (begin < window.size() && counted < kMatchSampleLines) {
    std::size_t end = window.find_first_of("\r\n", begin);
    if (end == std::string_view::npos) {
      // No line end inside the window: if the capture was cut at kMatchSampleBytes, the rest of
      // the line lies past the window and the partial line is dropped; otherwise the line runs to
      // the capture's end.
      if (window.size() < capture.size()) break;
      end = window.size();
    } else {
      // A CR followed by LF is one line end; the LF is looked up in capture, not window, so a pair
      // split by the byte bound is still seen, and the bound check below then drops that line (CR
      // at 65535, LF at 65536 gives end 65537, past the window).
      if (window[end] == '\r' && end + 1 < capture.size() && capture[end + 1] == '\n') ++end;
      ++end;
      if (end > window.size()) break;
    }
    TLine line{begin, end, !IsBlank(window.substr(begin, end - begin))};
    if (line.counted) ++counted;
    lines.push_back(line);
    begin = end;
  }
  return lines;
}

TFormatMatch Match(std::string_view capture, const std::vector<TLine>& lines,
                   std::size_t countedLines, const TFormatCandidate& candidate) {
  TFormatMatch match{candidate.name, 0, countedLines, true};
  TCallString schema;
  // A schema that fails to load, or one with record length zero, which would never move the scan
  // past a record, gives an invalid match with zero parsed lines.
  if (!schema.LoadSchema(candidate.text) || schema.RecordLength() == 0) {
    match.valid = false;
    return match;
  }
  if (lines.empty()) return match;
  TCallData call;
  std::size_t line = 0;
  // lines.size() is never a valid index, so the first successful parse always credits its line.
  std::size_t lastParsedLine = lines.size();
  // As the stream processor scans: a call string moves the scan past it,
  // anything else one character on.
  for (std::size_t at = lines.front().begin; at < lines.back().end;) {
    while (at >= lines[line].end) ++line;
    std::size_t position = at + 1;
    // Parse is given the whole capture, so a record that starts in the sample may run on past its
    // last line.
    if (schema.Parse(capture, position, call)) {
      // Several records starting on one line still credit it once; a record starting on a blank
      // line credits nothing.
      if (lines[line].counted && line != lastParsedLine) {
        ++match.parsedLines;
        lastParsedLine = line;
      }
      // A parse skips the whole record, so at may pass several lines; the inner while then moves
      // line forward to the one holding at.
      at += schema.RecordLength();
    } else {
      ++at;
    }
  }
  return match;
}

}  // namespace

double TFormatMatch::Share() const {
  return lines == 0 ? 0.0 : static_cast<double>(parsedLines) / static_cast<double>(lines);
}

std::string ShareText(const TFormatMatch& match) {
  // Integer division truncates: 199 of 200 lines gives 995, shown as "99.5", and 1999 of 2000
  // gives 999, shown as "99.9".
  const std::size_t permille = match.lines == 0 ? 0 : match.parsedLines * 1000 / match.lines;
  return std::to_string(permille / 10) + "." + std::to_string(permille % 10);
}

TMatchSample ReadMatchSample(const std::string& path) {
  TMatchSample sample;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    sample.error = std::strerror(errno);
    return sample;
  }
  // Reads at most kMatchSampleBytes, repeating read until the buffer is full or end of file, since
  // one call may return fewer bytes.
  sample.text.resize(kMatchSampleBytes);
  std::size_t filled = 0;
  while (filled < sample.text.size()) {
    const ssize_t got = ::read(fd, sample.text.data() + filled, sample.text.size() - filled);
    // Interrupted by a signal before any data arrived: read again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      sample.error = std::strerror(errno);
      break;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  ::close(fd);
  // On a read error the partial text is dropped, so text and error are never both set.
  sample.text.resize(sample.error.empty() ? filled : 0);
  return sample;
}

std::vector<TFormatMatch> MatchFormats(std::string_view capture,
                                       const std::vector<TFormatCandidate>& candidates) {
  const std::vector<TLine> lines = SampleLines(capture);
  const std::size_t counted = static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), [](const TLine& line) { return line.counted; }));
  std::vector<TFormatMatch> matches;
  matches.reserve(candidates.size());
  for (const TFormatCandidate& candidate : candidates) {
    matches.push_back(Match(capture, lines, counted, candidate));
  }
  // Invalid candidates parse nothing and so sort among the zero counts, ordered by name.
  std::stable_sort(matches.begin(), matches.end(), [](const TFormatMatch& a, const TFormatMatch& b) {
    // parsed/lines is the same denominator for all: compare the counts.
    if (a.parsedLines != b.parsedLines) return a.parsedLines > b.parsedLines;
    return a.name < b.name;
  });
  return matches;
}

}  // namespace calls
