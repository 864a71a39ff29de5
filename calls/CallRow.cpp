/*
 * Maps calls to and from CALL rows. CallFieldValues turns each optional field into a db::TValue
 * parameter in kCallColumns order, with the empty value for an absent field. TCallRowReader finds
 * once per statement which result field holds each CALL column, matching upper-cased names. Read
 * then copies only those fields into a call, and a null gives an absent field.
 */
#include "calls/CallRow.h"

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

namespace calls {

namespace {

// An absent value gives the empty TValue; an int is widened to int64, and other types go in as
// they are.
template <typename T>
db::TValue ValueOf(const std::optional<T>& value) {
  if (!value) return {};
  if constexpr (std::is_same_v<T, int>) {
    return std::int64_t{*value};
  } else {
    return *value;
  }
}

std::optional<std::string> TextOf(const db::TValue& value) {
  if (db::IsNull(value)) return std::nullopt;
  return db::AsString(value);
}

std::optional<int> IntegerOf(const db::TValue& value) {
  const std::optional<std::int64_t> number = db::AsInteger(value);
  if (!number) return std::nullopt;
  return static_cast<int>(*number);
}

// Byte-wise toupper on unsigned char, so statement field names match kCallColumns whatever their
// case.
std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

}  // namespace

TCallRowReader::TCallRowReader(const db::TStatement& statement) {
  // -1 marks a column the statement lacks: Read then leaves that field of the call as it was, and
  // Has answers false.
  positions_.fill(-1);
  for (int field = 0; field < statement.FieldCount(); ++field) {
    const std::string name = UpperCase(statement.FieldName(field));
    for (std::size_t column = 0; column < kCallColumns.size(); ++column) {
      // The first of equal names: a join's own columns come after the call's.
      if (positions_[column] < 0 && name == kCallColumns[column]) positions_[column] = field;
    }
  }
}

// Matched exactly against kCallColumns, so the name must be upper-case; a name not in the list
// also gives false.
bool TCallRowReader::Has(std::string_view column) const {
  for (std::size_t i = 0; i < kCallColumns.size(); ++i) {
    if (kCallColumns[i] == column) return positions_[i] >= 0;
  }
  return false;
}

void TCallRowReader::Read(const db::TStatement& statement, TCallData& call) const {
  const auto at = [&](std::size_t column) -> const db::TValue* {
    return positions_[column] < 0 ? nullptr : &statement.Field(positions_[column]);
  };
  // The order of kCallColumns.
  if (const db::TValue* v = at(0)) call.DateTime = db::AsDouble(*v).value_or(0);
  if (const db::TValue* v = at(1)) call.Duration = IntegerOf(*v);
  if (const db::TValue* v = at(2)) call.Phone = TextOf(*v);
  if (const db::TValue* v = at(3)) call.RawCharge = db::AsDouble(*v);
  if (const db::TValue* v = at(4)) call.Vat = db::AsDouble(*v);
  if (const db::TValue* v = at(5)) call.Extension = TextOf(*v);
  if (const db::TValue* v = at(6)) call.PinCode = TextOf(*v);
  if (const db::TValue* v = at(7)) call.Pulses = IntegerOf(*v);
  if (const db::TValue* v = at(8)) call.Circuit = IntegerOf(*v);
  if (const db::TValue* v = at(9)) call.Trunk = IntegerOf(*v);
  if (const db::TValue* v = at(10)) call.CallType = TextOf(*v);
}

std::array<db::TValue, kCallColumns.size()> CallFieldValues(const TCallData& call) {
  // DateTime always goes in as a number. The order here must stay that of kCallColumns.
  return {call.DateTime,           ValueOf(call.Duration), ValueOf(call.Phone),   ValueOf(call.RawCharge),
          ValueOf(call.Vat),       ValueOf(call.Extension), ValueOf(call.PinCode), ValueOf(call.Pulses),
          ValueOf(call.Circuit),   ValueOf(call.Trunk),     ValueOf(call.CallType)};
}

}  // namespace calls
