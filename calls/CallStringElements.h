// The elements a call string schema compiles into: literals, data tags and
// commands. TCallString owns them; they are immutable once built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "calls/CallData.h"
#include "calls/CallString.h"
#include "common/DateTime.h"

namespace calls {

// What the elements of one Parse work on: the record and the date-time being
// read. The date-time is kept as components until the end of the line, so a
// day read before its month is judged together with that month, and a line
// that never fails pays for no clock read. Date components no tag gave are
// today's, read from the clock at most once per line and only when needed.
class TCallStringMatch {
 public:
  // today: the date read by the caller, or null to read the clock when needed.
  TCallStringMatch(TCallData& call, const TCallStringToday* today) : call_(call) {
    if (today) {
      todayYear_ = today->year;
      todayMonth_ = today->month;
      todayDay_ = today->day;
      todayRead_ = true;
    }
  }

  TCallData& Call() { return call_; }

  // Components of the date-time as read so far.
  int Year();
  int Month();
  int Day();
  int Hour() {
    Settle();
    return parts_.hour;
  }
  int Minute() {
    Settle();
    return parts_.minute;
  }
  int Second() {
    Settle();
    return parts_.second;
  }
  void SetYear(int year) {
    Settle();
    parts_.year = year;
  }
  void SetMonth(int month) {
    Settle();
    parts_.month = month;
  }
  void SetDay(int day) {
    Settle();
    parts_.day = day;
  }
  void SetHour(int hour) {
    Settle();
    parts_.hour = hour;
  }
  void SetMinute(int minute) {
    Settle();
    parts_.minute = minute;
  }
  void SetSecond(int second) {
    Settle();
    parts_.second = second;
  }
  // Moves the date-time by a number of days.
  void Shift(double days);
  int CurrentYear();

  // Puts the date-time into the record. False when the components make no
  // valid date-time (the line is then not a call string).
  bool Finish();

 private:
  void ReadToday();
  // Applies a pending shift to the components.
  void Settle() {
    if (shift_ != 0) ApplyShift();
  }
  void ApplyShift();

  TCallData& call_;
  common::TDateTimeParts parts_{0, 0, 0, 0, 0, 0, 0};  // a date part of 0: today's
  double shift_ = 0;
  bool invalid_ = false;
  bool todayRead_ = false;
  int todayYear_ = 0;
  int todayMonth_ = 0;
  int todayDay_ = 0;
};

class TCallStringElement {
 public:
  explicit TCallStringElement(std::uint16_t length) : length_(length) {}
  virtual ~TCallStringElement() = default;
  TCallStringElement(const TCallStringElement&) = delete;
  TCallStringElement& operator=(const TCallStringElement&) = delete;

  // The element in canonical schema notation.
  virtual std::string SchemaText() const = 0;
  // Consumes the element's columns at the 1-based position; on failure the
  // position stays where it was. The caller guarantees position - 1 <= text.size().
  virtual bool Match(std::string_view text, std::size_t& position,
                     TCallStringMatch& match) const = 0;
  // The element's columns for call; may change call (ampm, commands) for the
  // elements that follow.
  virtual std::string Render(TCallData& call) const = 0;

  std::uint16_t Length() const { return length_; }

 protected:
  bool Fits(std::string_view text, std::size_t position) const {
    return text.size() - (position - 1) >= length_;
  }

 private:
  std::uint16_t length_;
};

class TCallStringLiteral final : public TCallStringElement {
 public:
  // Empty when the decoded literal is longer than a length can count.
  static std::unique_ptr<TCallStringLiteral> Create(std::string_view written);

  std::string SchemaText() const override { return written_; }
  bool Match(std::string_view text, std::size_t& position,
             TCallStringMatch& match) const override;
  std::string Render(TCallData& call) const override;

  const std::string& Written() const { return written_; }
  // Decoded characters; a wildcard is stored as code 0 and flagged in Wildcards().
  const std::string& Decoded() const { return decoded_; }
  const std::vector<bool>& Wildcards() const { return wildcards_; }

 private:
  TCallStringLiteral(std::string written, std::string decoded, std::vector<bool> wildcards,
                     bool hasWildcard);

  std::string written_;
  std::string decoded_;
  std::vector<bool> wildcards_;
  bool hasWildcard_;
};

// Alignment by the brackets around a tag: bit 0 "[" opens (left aligned),
// bit 1 "]" closes (right aligned).
enum TAlignment : std::uint8_t { kNoAlignment = 0, kAlignLeft = 1, kAlignRight = 2, kAlignBoth = 3 };

class TCallStringData : public TCallStringElement {
 public:
  TCallStringData(std::string_view name, bool mandatory, TAlignment alignment,
                  std::uint16_t length)
      : TCallStringElement(length), name_(name), mandatory_(mandatory), alignment_(alignment) {}

  std::string SchemaText() const override;
  bool Match(std::string_view text, std::size_t& position,
             TCallStringMatch& match) const override;

  // Takes the trimmed columns; false rejects the value, leaving the record
  // and the date-time unchanged.
  virtual bool StoreValue(std::string_view value, TCallStringMatch& match) const = 0;

  std::string_view Name() const { return name_; }
  bool Mandatory() const { return mandatory_; }
  TAlignment Alignment() const { return alignment_; }

 protected:
  // Pads value with blanks to the tag's length by alignment.
  std::string Pad(std::string value) const;

 private:
  std::string_view name_;  // the tag's own name, lower case
  bool mandatory_;
  TAlignment alignment_;
};

#define DT_CALL_STRING_TAG(Class)                                                        \
  class Class final : public TCallStringData {                                           \
   public:                                                                               \
    using TCallStringData::TCallStringData;                                              \
    bool StoreValue(std::string_view value, TCallStringMatch& match) const override;     \
    std::string Render(TCallData& call) const override;                                  \
  };

DT_CALL_STRING_TAG(TCallStringYear)
DT_CALL_STRING_TAG(TCallStringMonth)
DT_CALL_STRING_TAG(TCallStringDay)
DT_CALL_STRING_TAG(TCallStringHour)
DT_CALL_STRING_TAG(TCallStringAmPm)
DT_CALL_STRING_TAG(TCallStringMin)
DT_CALL_STRING_TAG(TCallStringSec)
DT_CALL_STRING_TAG(TCallStringDurHour)
DT_CALL_STRING_TAG(TCallStringDurMin)
DT_CALL_STRING_TAG(TCallStringDurSec)
DT_CALL_STRING_TAG(TCallStringExtension)
DT_CALL_STRING_TAG(TCallStringPhone)
DT_CALL_STRING_TAG(TCallStringPinCode)
DT_CALL_STRING_TAG(TCallStringTrunk)
DT_CALL_STRING_TAG(TCallStringCircuit)
DT_CALL_STRING_TAG(TCallStringPulses)
DT_CALL_STRING_TAG(TCallStringCallType)

#undef DT_CALL_STRING_TAG

// Creates the tag named name (any letter case; mandatory when written with an
// upper-case first letter) with a length as written (0 = not given). Empty
// for an unknown name or a length the tag does not take.
std::unique_ptr<TCallStringData> CreateCallStringTag(std::string_view name, std::size_t length,
                                                     TAlignment alignment);

class TCallStringCommand : public TCallStringElement {
 public:
  TCallStringCommand(std::string_view name, std::vector<std::string> parameters)
      : TCallStringElement(0), name_(name), parameters_(std::move(parameters)) {}

  std::string SchemaText() const override;
  bool Match(std::string_view text, std::size_t& position,
             TCallStringMatch& match) const override;
  std::string Render(TCallData& call) const override;

  virtual void ApplyOnParse(TCallStringMatch& match) const = 0;
  virtual void ApplyOnRender(TCallData& call) const = 0;

  std::string_view Name() const { return name_; }
  const std::vector<std::string>& Parameters() const { return parameters_; }

 private:
  std::string_view name_;  // the command's own name
  std::vector<std::string> parameters_;
};

class TCallStringSwapExtAndPhone final : public TCallStringCommand {
 public:
  using TCallStringCommand::TCallStringCommand;
  void ApplyOnParse(TCallStringMatch& match) const override;
  void ApplyOnRender(TCallData& call) const override;
};

class TCallStringMaxExtensionLength final : public TCallStringCommand {
 public:
  TCallStringMaxExtensionLength(std::string_view name, std::vector<std::string> parameters);
  void ApplyOnParse(TCallStringMatch& match) const override;
  void ApplyOnRender(TCallData& call) const override;
  long long Limit() const { return limit_; }

 private:
  long long limit_;
};

class TCallStringDateTime final : public TCallStringCommand {
 public:
  TCallStringDateTime(std::string_view name, std::vector<std::string> parameters);
  void ApplyOnParse(TCallStringMatch& match) const override;
  void ApplyOnRender(TCallData& call) const override;
  bool Start() const { return start_; }

 private:
  bool start_ = false;  // the PBX reports when the call began
};

// Creates the command named name (any letter case). Empty for an unknown name.
std::unique_ptr<TCallStringCommand> CreateCallStringCommand(std::string_view name,
                                                            std::vector<std::string> parameters);

// Splits a command's parameter text: items separated by commas and by blanks
// or control characters; an item opening with a double quote runs to the
// matching one ("" inside stands for one); a comma at the very end adds an
// empty item.
std::vector<std::string> SplitCommandParameters(std::string_view text);
// The reverse: the canonical parameter list.
std::string JoinCommandParameters(const std::vector<std::string>& parameters);

}  // namespace calls
