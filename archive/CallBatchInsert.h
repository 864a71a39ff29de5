// Inserts many calls into CALL with few executions: each execution of one
// prepared EXECUTE BLOCK stores a block of calls, each through the same insert
// (triggers, references and indexes act on every row as for a single insert).
// An import of a million calls thus pays the per-statement cost of the engine
// once per block instead of once per call.
//
// Not thread-safe; the transaction must outlive the object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "calls/CallData.h"
#include "db/Database.h"

namespace archive {

class TCallBatchInsert {
 public:
  static constexpr std::size_t kDefaultBlockRows = 32;

  explicit TCallBatchInsert(db::TTransaction& transaction, std::size_t blockRows = kDefaultBlockRows);
  TCallBatchInsert(const TCallBatchInsert&) = delete;
  TCallBatchInsert& operator=(const TCallBatchInsert&) = delete;

  // Stores the call's eleven fields as the plain insert does (the texts as
  // they are: database text). Runs a block when it is full. Throws db::TDbError;
  // the calls of a failed block are dropped (none of them is stored).
  void Add(const calls::TCallData& call);
  // Runs the calls still pending. Throws db::TDbError.
  void Flush();
  // Calls stored by executed blocks.
  std::int64_t Inserted() const { return inserted_; }

 private:
  void Bind(db::TStatement& statement, std::size_t row, const calls::TCallData& call);
  void Run(db::TStatement& statement);

  db::TTransaction& transaction_;
  std::size_t blockRows_;
  std::unique_ptr<db::TStatement> full_;
  std::vector<calls::TCallData> pending_;
  std::int64_t inserted_ = 0;
};

// The EXECUTE BLOCK text that inserts `rows` calls, eleven "?" each, in the
// field order of the plain insert.
std::string CallBlockInsertSql(std::size_t rows);

}  // namespace archive
