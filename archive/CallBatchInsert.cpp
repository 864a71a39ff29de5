#include "archive/CallBatchInsert.h"

#include "calls/Inserter.h"

#include <optional>
#include <stdexcept>

namespace archive {

namespace {

constexpr std::size_t kFields = calls::kCallColumns.size();

}  // namespace

std::string CallBlockInsertSql(std::size_t rows) {
  // Parameters take the columns' own types, so a value converts (or fails)
  // exactly as it does in the plain insert.
  std::string sql = "execute block (";
  std::string body;
  for (std::size_t row = 0; row < rows; ++row) {
    body += "insert into CALL (DATETIME, DURATION, TEL_NUMBER, RAW_CHARGE, VAT, EXT_CODE, PIN_CODE, PULSES, "
            "CIRCUIT, TRUNK, CALL_TYPE) values (";
    for (std::size_t field = 0; field < kFields; ++field) {
      const std::string name = "P" + std::to_string(row * kFields + field);
      if (row || field) sql += ", ";
      sql += name + " type of column CALL." + std::string(calls::kCallColumns[field]) + " = ?";
      body += (field ? ", :" : ":") + name;
    }
    body += ");\n";
  }
  return sql + ")\nas\nbegin\n" + body + "end";
}

TCallBatchInsert::TCallBatchInsert(db::TTransaction& transaction, std::size_t blockRows)
    : transaction_(transaction), blockRows_(blockRows ? blockRows : 1) {
  pending_.reserve(blockRows_);
}

void TCallBatchInsert::Bind(db::TStatement& statement, std::size_t row, const calls::TCallData& call) {
  const std::size_t at = row * kFields;
  const auto values = calls::CallFieldValues(call);
  for (std::size_t field = 0; field < kFields; ++field) statement.SetAt(at + field, values[field]);
}

void TCallBatchInsert::Add(const calls::TCallData& call) {
  pending_.push_back(call);
  if (pending_.size() < blockRows_) return;
  if (!full_) {
    full_ = std::make_unique<db::TStatement>(transaction_, CallBlockInsertSql(blockRows_), blockRows_ * kFields);
  }
  Run(*full_);
}

void TCallBatchInsert::Flush() {
  if (pending_.empty()) return;
  db::TStatement rest(transaction_, CallBlockInsertSql(pending_.size()), pending_.size() * kFields);
  Run(rest);
}

void TCallBatchInsert::Run(db::TStatement& statement) {
  // A block stores all its calls or none (the statement's savepoint); a
  // failed one is dropped, and the caller's transaction decides the rest.
  const std::size_t rows = pending_.size();
  for (std::size_t row = 0; row < rows; ++row) Bind(statement, row, pending_[row]);
  pending_.clear();
  statement.Execute();
  inserted_ += static_cast<std::int64_t>(rows);
}

}  // namespace archive
