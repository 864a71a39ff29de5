/*
 * Compiles a schema text into an ordered list of elements (literal runs, tags and commands) and
 * uses that list in both directions: Parse walks a cursor through the text element by element, and
 * Render joins each element's output. LoadSchema builds the new list in a local vector and only
 * moves it into elements_ once the whole text has compiled. Parse hands every element one
 * TCallStringMatch bound to the record and to today's date, and lets it decide validity at the end
 * in Finish. The date is read from the clock once per millisecond per thread.
 */
#include "calls/CallString.h"

#include "calls/CallStringElements.h"
#include "calls/CallStringScan.h"
#include "common/Clock.h"

namespace calls {

const std::string_view kCallStringSchemaHelp =
    "Schemas consist of tags, literals and commands:\n"
    "\n"
    "- Tags describe data elements such as date, duration, extension etc.\n"
    "  Length may be specified. Text alignment is enforced through brackets:\n"
    "  (TAG) - no alignment, [TAG) - left, (TAG] - right, [TAG] - both.\n"
    "  Upper case tags REQUIRE data to be present.\n"
    "  Example: [pincode:4] means that an OPTIONAL 4 digit code is expected.\n"
    "  Example: (PHONE:10] means that a right aligned phone number\n"
    "  is REQUIRED in the following 10 positions.\n"
    "\n"
    "- Literals describe characters between data elements.\n"
    "  Example: \\?\\?$ \\t\\n\\r means \"any two characters followed by '$',\n"
    "  a space, a tab and a couple of DOS-style end of line characters.\n"
    "\n"
    "- Commands modify data. They are enclosed in curly braces {}\n"
    "  and accept comma-separated parameters after a colon.\n"
    "  Example: {swap_extension_and_phone:9,R} will swap the extension and\n"
    "  phone number elements, if the call type character is '9' or 'R'.\n";

const std::string_view kCallStringSchemaTagsHelp =
    "\n"
    "List of tags:\n"
    "  year:2/4, month:2, day:2, hour:2, ampm:1/2, min:2, sec:1/2,\n"
    "  durhour:N, durmin:2, dursec:1/2,\n"
    "  extension:N, phone:N, pincode:N,\n"
    "  circuit:N, trunk:N, pulses:N, type:N\n"
    "Note: Short seconds (sec:1, dursec:1) are multiplied by 6.\n"
    "\n"
    "List of commands:\n"
    "  {swap_extension_and_phone:X,Y,...}: (see example);\n"
    "  {max_extension_length:N}: swaps the extension and phone numbers\n"
    "  elements if the extension is longer than the specified length\n"
    "  and, in addition, is longer than the phone number;\n"
    "  {date_time:start} or {date_time:end}: defines which date/time is\n"
    "  sent by the PBX -- of call initiation or of call completion.\n";

std::string CallStringSchemaHelpText() {
  return std::string(kCallStringSchemaHelp) + std::string(kCallStringSchemaTagsHelp);
}

namespace {

bool IsBracket(char c) {
  return c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}';
}

// A tag or command name stops at a colon or at any bracket, so "(TAG)" with no length ends its
// name at ')'.
bool EndsName(char c) { return c == ':' || IsBracket(c); }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlankOrControl(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankOrControl(text.back())) text.remove_suffix(1);
  return text;
}

// Clear() without the clock: Parse puts the date-time in at the end.
void ClearForParse(TCallData& call) {
  call.DateTime = 0;
  call.Duration.reset();
  call.Phone.reset();
  call.Extension.reset();
  call.PinCode.reset();
  call.Pulses.reset();
  call.Circuit.reset();
  call.Trunk.reset();
  call.CallType.reset();
  call.RawCharge.reset();
  call.Vat.reset();
  call.RawString.clear();
}

}  // namespace

TCallString::TCallString() = default;
TCallString::~TCallString() = default;
TCallString::TCallString(TCallString&&) noexcept = default;
TCallString& TCallString::operator=(TCallString&&) noexcept = default;

bool TCallString::LoadSchema(std::string_view text) {
  std::vector<std::unique_ptr<TCallStringElement>> elements;
  std::size_t recordLength = 0;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (true) {
    const std::size_t literalStart = i;
    while (i < n && !IsBracket(text[i])) ++i;
    if (i > literalStart) {
      auto literal = TCallStringLiteral::Create(text.substr(literalStart, i - literalStart));
      if (!literal) return false;
      recordLength += literal->Length();
      elements.push_back(std::move(literal));
    }
    if (i == n) break;
    const char open = text[i++];
    // A closing bracket where an item should open makes the text invalid; the schema in force is
    // kept.
    if (open == ')' || open == ']' || open == '}') return false;

    const std::size_t nameStart = i;
    while (i < n && !EndsName(text[i])) ++i;
    if (i == n) return false;
    const std::string_view name = Trim(text.substr(nameStart, i - nameStart));
    if (name.empty()) return false;
    // The colon is optional. "(type)" reaches the tag with length 0, and the tag decides whether
    // to accept it.
    if (text[i] == ':') ++i;

    if (open == '{') {
      const std::size_t parametersStart = i;
      while (i < n && !IsBracket(text[i])) ++i;
      if (i == n || text[i] != '}') return false;
      auto command = CreateCallStringCommand(
          name, SplitCommandParameters(text.substr(parametersStart, i - parametersStart)));
      if (!command) return false;
      elements.push_back(std::move(command));
      ++i;
      continue;
    }

    std::size_t length = 0;
    // For "17", length goes 1 and then 17. With "700000", length reaches 70000, which is past
    // UINT16_MAX, so the last digit is skipped.
    while (i < n && text[i] >= '0' && text[i] <= '9') {
      // Saturates: any length past the 16-bit range is refused by the tag.
      if (length <= UINT16_MAX) length = length * 10 + static_cast<std::size_t>(text[i] - '0');
      ++i;
    }
    if (i == n || (text[i] != ')' && text[i] != ']')) return false;
    // '[' gives left alignment and ']' gives right. So "(TAG)" has none, "[TAG)" is left, "(TAG]"
    // is right and "[TAG]" has both.
    const auto alignment =
        static_cast<TAlignment>((open == '[' ? kAlignLeft : 0) | (text[i] == ']' ? kAlignRight : 0));
    ++i;
    auto tag = CreateCallStringTag(name, length, alignment);
    if (!tag) return false;
    // Only literals and tags add to the record length; commands add none. For the default schema
    // this sum is 81.
    recordLength += tag->Length();
    elements.push_back(std::move(tag));
  }
  // This is the only place the schema in force changes. Every earlier return leaves both elements_
  // and recordLength_ untouched.
  elements_ = std::move(elements);
  recordLength_ = recordLength;
  return true;
}

std::string TCallString::SchemaText() const {
  std::string out;
  for (const auto& element : elements_) out += element->SchemaText();
  return out;
}

TCallStringToday TCallStringToday::Read() {
  // The clock gives the same value for a millisecond: decoded once.
  thread_local common::TDateTime lastNow = -1;
  thread_local TCallStringToday last;
  const common::TDateTime now = common::Now();
  if (now != lastNow) {
    const common::TDateTimeParts parts = common::DecodeDateTime(now);
    last = {parts.year, parts.month, parts.day};
    lastNow = now;
  }
  return last;
}

bool TCallString::Parse(std::string_view text, std::size_t& position, TCallData& call) const {
  return Parse(text, position, call, nullptr);
}

bool TCallString::Parse(std::string_view text, std::size_t& position, TCallData& call,
                        const TCallStringToday& today) const {
  return Parse(text, position, call, &today);
}

bool TCallString::Parse(std::string_view text, std::size_t& position, TCallData& call,
                        const TCallStringToday* today) const {
  // The position is 1-based, and offset position-1 is checked before the subtraction, so the
  // subtraction cannot wrap. For example, with 100 characters and a record length of 81, position
  // 20 leaves 81 characters and goes on, while position 21 leaves 80 and is refused.
  if (position == 0 || position - 1 > text.size() ||
      text.size() - (position - 1) < recordLength_) {
    return false;
  }
  ClearForParse(call);
  TCallStringMatch match(call, today);
  const std::size_t start = position;
  std::size_t reached = start;
  bool matched = true;
  for (const auto& element : elements_) {
    // Each element advances reached past what it consumed; the first element that does not match
    // ends the walk.
    if (!element->Match(text, reached, match)) {
      matched = false;
      break;
    }
  }
  // RawString takes the characters consumed even when the match fails, starting at offset start-1
  // and running up to the element that failed.
  call.RawString.assign(text.substr(start - 1, reached - start));
  position = reached;
  if (matched && match.Finish()) return true;
  call.DateTime = 0;
  return false;
}

std::string TCallString::Render(const TCallData& call) const {
  // Elements render from a non-const copy, so a command such as the extension/phone swap can
  // change it without touching the caller's record.
  TCallData work = call;
  std::string out;
  for (const auto& element : elements_) out += element->Render(work);
  return out;
}

}  // namespace calls
