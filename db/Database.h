// Our thin layer over Firebird's client library: attachments, transactions,
// statements with named parameters, and one exception family.
//
// Ownership: every type is move-only and releases its handle in its
// destructor, which never throws. A statement refers to its transaction and a
// transaction to its database: destroy (or close) them in the opposite order
// of creation and do not move an object that others refer to.
//
// Failures: every database failure throws TDbError carrying the server's
// message text. "No row" is a value (Fetch returns false), not an error.
//
// Threads: an object is used by one thread at a time; different attachments
// may be used from different threads.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
class IResultSet;
class IMessageMetadata;
}  // namespace Firebird

namespace db {

class TDbError : public std::runtime_error {
 public:
  explicit TDbError(const std::string& message, std::vector<std::intptr_t> codes = {});
  // The Firebird error codes (isc_...) of the failure, outermost first.
  const std::vector<std::intptr_t>& Codes() const { return codes_; }
  bool Has(std::intptr_t code) const;
  // Another transaction holds a conflicting change of the same row.
  bool IsUpdateConflict() const;
  // The attachment is gone: the server or the network went away, the
  // database was shut down. A new attachment may work later.
  bool IsConnectionLost() const;
  // The database could not do the work now but may later, the statement
  // being fine: the connection lost, a shut-down or unavailable database, a
  // full disk or an I/O error, a lock conflict or time-out. Anything else
  // (a constraint, a conversion, a bad statement) is the work's own fault.
  bool IsTransient() const;

 private:
  std::vector<std::intptr_t> codes_;
};

struct TConnectParams {
  std::string database;  // a local file path (embedded engine), or host:path (a server)
  std::string userName;
  std::string password;
  // Pages of this attachment's cache; 0: the engine's default. Bulk work
  // that touches many pages once (archives) runs faster with a larger one.
  int pageBuffers = 0;
};

// True when the name has no host part, so the embedded engine opens it.
bool IsLocalDatabase(std::string_view database);

// Switches the database's forced writes (every page written through to the
// disk at commit); only its owner may. Throws TDbError.
void SetForcedWrites(const TConnectParams& params, bool on);

// An attachment in dialect 3 with the UTF8 connection character set.
class TDatabase {
 public:
  TDatabase() = default;
  // Attaches; throws TDbError.
  explicit TDatabase(TConnectParams params);
  // Creates a new, empty database file (UTF8 by default, 8 KB pages) and
  // attaches to it; the user becomes its owner. Without forced writes the
  // file is quick to fill but a crash may lose committed work: switch them on
  // (SetForcedWrites) before the database goes to use.
  static TDatabase Create(TConnectParams params, bool forcedWrites = true);
  ~TDatabase();
  TDatabase(TDatabase&& other) noexcept;
  TDatabase& operator=(TDatabase&& other) noexcept;
  TDatabase(const TDatabase&) = delete;
  TDatabase& operator=(const TDatabase&) = delete;

  bool IsOpen() const { return attachment_ != nullptr; }
  // Detaches; throws TDbError (for example while transactions are active).
  void Close();
  // Lets the old attachment go (it is lost: nothing is detached cleanly) and
  // attaches anew with the same parameters. Transactions and statements made
  // on the old one notice the new generation: a transaction is dropped, a
  // statement prepared again. Throws TDbError when the new attachment fails;
  // the database then stays lost until the next try.
  void Reconnect();
  // Changes with every Reconnect.
  unsigned Generation() const { return generation_; }
  // The attachment was found lost (an operation on it said so, or a
  // Reconnect failed): its transactions are over, and the next transaction
  // to start attaches anew.
  bool IsLost() const { return lost_; }
  void MarkLost() noexcept { lost_ = true; }
  const TConnectParams& Params() const { return params_; }
  // Stops the statement running on this attachment (it fails with a
  // cancellation error). The one call that may come from another thread
  // while the attachment is in use; never throws.
  void CancelOperation() noexcept;
  Firebird::IAttachment* Handle() const { return attachment_; }

 private:
  TConnectParams params_;
  Firebird::IAttachment* attachment_ = nullptr;
  unsigned generation_ = 0;
  bool lost_ = false;  // the last Reconnect failed: the next transaction tries again
};

struct TTransactionParams {
  enum class TIsolation { kSnapshot, kReadCommitted };
  TIsolation isolation = TIsolation::kSnapshot;
  bool recVersion = false;  // read committed only: read the last committed version
  bool wait = true;         // wait for a conflicting lock instead of failing at once
  bool readOnly = false;
  // No transaction-level undo log: a rollback marks the transaction dead and
  // leaves its record versions to garbage collection instead of undoing each
  // change. Worth it for one transaction that changes very many rows.
  bool noAutoUndo = false;
};

// "read_committed", "rec_version", "nowait": the program's usual transaction.
inline constexpr TTransactionParams kReadCommitted{TTransactionParams::TIsolation::kReadCommitted,
                                                   true, false, false};
// The server's default: snapshot, waiting on locks, read-write.
inline constexpr TTransactionParams kSnapshot{};

// Rolls back when destroyed while active. Start/Commit/Rollback can repeat:
// one object serves a module's successive transactions.
class TTransaction {
 public:
  explicit TTransaction(TDatabase& database, const TTransactionParams& params = kSnapshot,
                        bool start = true);
  ~TTransaction();
  TTransaction(TTransaction&& other) noexcept;
  TTransaction& operator=(TTransaction&& other) noexcept;
  TTransaction(const TTransaction&) = delete;
  TTransaction& operator=(const TTransaction&) = delete;

  // Starts unless active. When the attachment turns out to be lost, or was
  // closed by a failed Reconnect, the database is attached anew first.
  void Start();
  // False once its attachment is lost: the handle is of no more use.
  bool IsActive() const {
    return transaction_ != nullptr && databaseGeneration_ == database_->Generation() && !database_->IsLost();
  }
  void Commit();
  // Commits and goes on in a new transaction with the same context.
  void CommitRetaining();
  void Rollback();

  TDatabase& Database() const { return *database_; }
  const TTransactionParams& Params() const { return params_; }
  // Changes with every Start: tells a cursor whether its transaction still runs.
  unsigned Generation() const { return generation_; }
  Firebird::ITransaction* Handle() const { return transaction_; }

 private:
  TDatabase* database_;
  TTransactionParams params_;
  // Lets a handle of a lost attachment go without asking the server.
  bool DropIfStale() noexcept;
  void StartOnce();

  Firebird::ITransaction* transaction_ = nullptr;
  unsigned generation_ = 0;
  unsigned databaseGeneration_ = 0;  // of the attachment the handle belongs to
};

// Runs one statement without parameters or results (DDL, a fixed update).
void ExecuteImmediate(TTransaction& transaction, std::string_view sql);

// A parameter or column value. Integers of any width, and exact numerics
// without a scale, arrive as int64; other numbers as double; texts and text
// blobs as UTF-8 strings; timestamps as day numbers.
using TValue = std::variant<std::monostate, std::int64_t, double, std::string>;

inline bool IsNull(const TValue& value) { return std::holds_alternative<std::monostate>(value); }
// Null gives the empty text; numbers are written with "." and shortest form.
std::string AsString(const TValue& value);
// Null or a text that is not a number gives nothing; AsInteger rounds a double.
std::optional<double> AsDouble(const TValue& value);
std::optional<std::int64_t> AsInteger(const TValue& value);

// A statement text with :NAME parameters turned into positional ones.
struct TNamedSql {
  std::string text;                // with "?" in place of each :NAME
  std::vector<std::string> names;  // upper case, one per position (a name may repeat)
};
// Quoted texts, quoted identifiers and comments are left alone.
TNamedSql TranslateNamedParams(std::string_view sql);

// A prepared statement with :NAME parameters (names compare without regard
// to case). Parameter values stay set between executions; an unset one is null.
class TStatement {
 public:
  TStatement(TTransaction& transaction, std::string_view sql);
  // A text taken as it stands, with `positional` "?" parameters set by index
  // (SetAt): for PSQL blocks, whose own ":name" references must stay.
  TStatement(TTransaction& transaction, std::string_view sql, std::size_t positional);
  ~TStatement();
  TStatement(TStatement&& other) noexcept;
  TStatement& operator=(TStatement&& other) noexcept;
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;

  // Later executions run in this transaction (same database).
  void SetTransaction(TTransaction& transaction);
  TTransaction& Transaction() const { return *transaction_; }
  // Prepares now; otherwise the first Execute or Plan does. Needs an active transaction.
  void Prepare();

  // Throws std::invalid_argument for a name the statement does not have.
  TStatement& Set(std::string_view name, TValue value);
  TStatement& Set(std::string_view name, int value) { return Set(name, TValue(std::int64_t{value})); }
  TStatement& Set(std::string_view name, long value) { return Set(name, TValue(std::int64_t{value})); }
  TStatement& Set(std::string_view name, long long value) {
    return Set(name, TValue(static_cast<std::int64_t>(value)));
  }
  TStatement& Set(std::string_view name, double value) { return Set(name, TValue(value)); }
  TStatement& Set(std::string_view name, std::string_view value) {
    return Set(name, TValue(std::string(value)));
  }
  TStatement& Set(std::string_view name, const std::string& value) {
    return Set(name, TValue(value));
  }
  TStatement& Set(std::string_view name, const char* value) {
    return Set(name, TValue(std::string(value)));
  }
  template <typename T>
  TStatement& Set(std::string_view name, const std::optional<T>& value) {
    return value ? Set(name, *value) : SetNull(name);
  }
  TStatement& SetNull(std::string_view name) { return Set(name, TValue()); }
  // The parameter at a position (0 first); throws std::out_of_range past the last.
  TStatement& SetAt(std::size_t index, TValue value);
  void ClearParams();
  const std::vector<std::string>& ParamNames() const { return named_.names; }

  // Runs the statement. A select opens its cursor: read its rows with Fetch.
  // Other statements end at once; the outputs of "execute procedure" become
  // the current row.
  void Execute();
  // Moves to the next row of the open cursor; false (and the cursor closed) at the end.
  bool Fetch();
  // Closes an open cursor early.
  void Close();
  // Rows changed by the last insert, update or delete.
  std::int64_t RowsAffected();

  int FieldCount() const { return static_cast<int>(fieldNames_.size()); }
  const std::string& FieldName(int index) const { return fieldNames_.at(index); }
  // The current row's values. Throws std::invalid_argument for an unknown name.
  const TValue& Field(std::string_view name) const;
  const TValue& Field(int index) const { return row_.at(index); }

  // The server's plan text, for example "PLAN (CALL INDEX (IX_CALL_DATETIME))".
  std::string Plan();

 private:
  void PrepareUnguarded();
  void ExecuteUnguarded();
  bool FetchUnguarded();
  void Release() noexcept;
  void ReadRow(const unsigned char* buffer);

  TTransaction* transaction_;
  TNamedSql named_;
  std::vector<TValue> params_;
  Firebird::IStatement* statement_ = nullptr;
  unsigned databaseGeneration_ = 0;  // of the attachment statement_ was prepared on
  Firebird::IMessageMetadata* outMeta_ = nullptr;
  Firebird::IResultSet* cursor_ = nullptr;
  unsigned cursorGeneration_ = 0;  // of the transaction that opened the cursor
  unsigned statementType_ = 0;
  std::vector<unsigned char> outBuffer_;
  std::vector<std::string> fieldNames_;
  // Where and how each column lies in the output message, read once at
  // prepare time instead of asking the metadata for every row.
  struct TColumn {
    unsigned nullOffset = 0;
    unsigned offset = 0;
    unsigned type = 0;
    int scale = 0;
    unsigned length = 0;
    bool octets = false;
  };
  std::vector<TColumn> columns_;
  std::vector<TValue> row_;

  // The input message: built for the values' kinds and kept while the next
  // values fit it (a null fits any slot, a text one at least its length), so
  // a statement run many times builds its message layout once or twice,
  // not on every execution.
  enum class TSlotKind : unsigned char { kServer, kText, kInteger, kReal };
  struct TParamSlot {
    unsigned serverType = 0;
    unsigned serverLength = 0;
    bool octets = false;
    TSlotKind kind = TSlotKind::kServer;
    unsigned capacity = 0;  // bytes of a text slot
    unsigned nullOffset = 0;
    unsigned offset = 0;
  };
  bool InputFits() const;
  void BuildInput();
  Firebird::IMessageMetadata* inMeta_ = nullptr;  // null when there are no parameters
  bool inputReady_ = false;
  std::vector<TParamSlot> slots_;
  std::vector<unsigned char> inBuffer_;
};

}  // namespace db
