// Which raw-data format is in force, as a user knows it: a format of the
// list by name, the built-in default (which the list does not hold), or a
// text the list no longer holds. And the live-log notice for lines that
// arrive while none of them is read as a call.
//
// Plain logic; TSilentLinesWatch is used by one thread at a time (the
// program's main thread, once a minute).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {
class TOperatorMessages;
}

namespace calls {

class TCallStreamProcessor;

struct TActiveFormat {
  enum class TKind { kNamed, kBuiltInDefault, kUnlisted };
  TKind kind = TKind::kBuiltInDefault;
  std::string name;  // kNamed: the first row (by name) holding the text
  std::string text;  // canonical
};

struct TNamedFormat {
  std::string name;
  std::string text;
};

// canonicalText: the processor's schema text. A row counts when its text is
// that text exactly, as the formats window's "Active" mark does; the
// built-in default is named only when no row holds it.
TActiveFormat DescribeActiveFormat(const std::vector<TNamedFormat>& rows, std::string_view canonicalText);

// The format in force of a stored "Receiver"/"schema_text": an empty or
// refused text leaves the built-in default in force, as at start-up.
std::string CanonicalStoredSchema(std::string_view storedText);
std::string CanonicalDefaultSchema();

// "Raw data format in force: NAME", "... the built-in default", "... a format
// that is not in the list" (one line, English; translated line by line).
std::string ActiveFormatLine(const TActiveFormat& format);

inline constexpr std::string_view kSilentLinesPrefix =
    "Lines received in the last minute, none of them read as a call: ";
inline constexpr std::string_view kActiveFormatPrefix = "Raw data format in force: ";
inline constexpr std::string_view kBuiltInDefaultLine = "Raw data format in force: the built-in default";
inline constexpr std::string_view kUnlistedFormatLine =
    "Raw data format in force: a format that is not in the list";
inline constexpr std::string_view kSilentLinesAdvice =
    "Choose the format this PBX prints: Tools, Setup Assistant..., or Tools, Raw data formats..., "
    "Match against file... on today's day file.";

// How often the program looks.
inline constexpr int kSilentLinesIntervalMs = 60000;

// The three lines of the notice.
std::string SilentLinesNotice(std::uint64_t lines, const TActiveFormat& format);

// Looks at the processor's line counts: when lines went unread since the last
// look and no call was read meanwhile, writes the notice to the live log.
// Returns whether it did.
class TSilentLinesWatch {
 public:
  TSilentLinesWatch(TCallStreamProcessor& processor, runtime::TOperatorMessages& messages,
                    std::function<TActiveFormat()> activeFormat)
      : processor_(processor), messages_(messages), activeFormat_(std::move(activeFormat)) {}
  bool Check();

 private:
  TCallStreamProcessor& processor_;
  runtime::TOperatorMessages& messages_;
  std::function<TActiveFormat()> activeFormat_;
};

}  // namespace calls
