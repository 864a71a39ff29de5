/*
 * Loads schema texts through TCallString and reads SchemaText back, so texts that differ only in
 * how they were written compare equal. DescribeActiveFormat matches that canonical text against
 * the named formats, falling back to the built-in default or "unlisted". TSilentLinesWatch uses
 * this to word a live-log notice when lines arrive but none of them is read as a call.
 */
#include "calls/ActiveFormat.h"

#include "calls/CallStreamProcessor.h"
#include "calls/CallString.h"
#include "runtime/OperatorMessages.h"

namespace calls {

std::string CanonicalDefaultSchema() {
  TCallString schema;
  schema.LoadSchema(kDefaultCallStringSchema);
  return schema.SchemaText();
}

std::string CanonicalStoredSchema(std::string_view storedText) {
  TCallString schema;
  // A text that fails to load, or loads with a record length of zero, gives the default's
  // canonical text instead.
  if (!storedText.empty() && schema.LoadSchema(storedText) && schema.RecordLength() > 0) {
    return schema.SchemaText();
  }
  return CanonicalDefaultSchema();
}

TActiveFormat DescribeActiveFormat(const std::vector<TNamedFormat>& rows, std::string_view canonicalText) {
  TActiveFormat format;
  format.text = std::string(canonicalText);
  const TNamedFormat* found = nullptr;
  for (const TNamedFormat& row : rows) {
    // Ties go to the smallest name: with rows "B" and "A" both matching, "A" is reported whatever
    // the rows' order.
    if (row.text == canonicalText && (!found || row.name < found->name)) found = &row;
  }
  if (found) {
    format.kind = TActiveFormat::TKind::kNamed;
    format.name = found->name;
  } else if (canonicalText == CanonicalDefaultSchema()) {
    format.kind = TActiveFormat::TKind::kBuiltInDefault;
  } else {
    format.kind = TActiveFormat::TKind::kUnlisted;
  }
  return format;
}

std::string ActiveFormatLine(const TActiveFormat& format) {
  switch (format.kind) {
    case TActiveFormat::TKind::kNamed:
      return std::string(kActiveFormatPrefix) + format.name;
    case TActiveFormat::TKind::kBuiltInDefault:
      return std::string(kBuiltInDefaultLine);
    case TActiveFormat::TKind::kUnlisted:
      break;
  }
  return std::string(kUnlistedFormatLine);
}

std::string SilentLinesNotice(std::uint64_t lines, const TActiveFormat& format) {
  return std::string(kSilentLinesPrefix) + std::to_string(lines) + "\r\n" + ActiveFormatLine(format) + "\r\n" +
         std::string(kSilentLinesAdvice);
}

bool TSilentLinesWatch::Check() {
  const TLineCounts counts = processor_.TakeLineCounts();
  // The counts are taken before this test, so they are taken on every check, including the ones
  // that write nothing. The check stays quiet when no line went unread or when at least one call
  // was read in the same counts.
  if (counts.unreadLines == 0 || counts.calls > 0) return false;
  TActiveFormat format;
  if (activeFormat_) {
    format = activeFormat_();
  } else {
    // Without the callback no list is known, so the result can only be the built-in default or
    // kUnlisted, never kNamed.
    format = DescribeActiveFormat({}, processor_.GetSchemaText());
  }
  messages_.LiveLog(SilentLinesNotice(counts.unreadLines, format));
  return true;
}

}  // namespace calls
