/*
 * Wraps the Firebird object API in owning types: TDatabase holds an attachment, TTransaction a
 * transaction on it, and TStatement a prepared statement with its cursor and message buffers. Each
 * API call goes through Call, which supplies a fresh status and turns FbException into TDbError
 * carrying its gds codes; Guarded also marks the database lost on a connection error. Generation
 * counters link the layers: a database's rises on reconnect and move-assignment, and a
 * transaction's on each start. Anything made under an older generation is dropped without a server
 * call and made again. Values travel as TValue variants, and dates and times become day numbers.
 */
#include "db/Database.h"

#include <firebird/Interface.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <system_error>
#include <utility>

#include "db/EmbeddedEngine.h"

namespace db {

namespace fb = Firebird;

namespace {

// SQL dialect used for every attach, execute and prepare.
constexpr unsigned kDialect = 3;
// Character set ids as reported in message metadata: 1 marks binary text, 4 is used for text
// parameters sent as UTF-8.
constexpr unsigned kOctetsCharSet = 1;
constexpr unsigned kUtf8CharSet = 4;
// The longest text parameter in bytes. BuildInput refuses a longer text unless its slot is a BLOB.
constexpr unsigned kMaxVarchar = 32765;
// Day number of 1858-11-17, the origin of Firebird's dates.
constexpr double kFirebirdDateOrigin = -15018.0;

fb::IMaster* Master() {
  // A function-local static, so the master interface is fetched once, even when threads race on
  // the first call.
  static fb::IMaster* master = fb::fb_get_master_interface();
  return master;
}

// One status object per call; disposed on every path.
class TStatus {
 public:
  TStatus() : status_(Master()->getStatus()), wrapper_(status_) {}
  ~TStatus() { status_->dispose(); }
  TStatus(const TStatus&) = delete;
  TStatus& operator=(const TStatus&) = delete;
  // The overloaded & lets Call pass &status where the API expects a ThrowStatusWrapper pointer.
  fb::ThrowStatusWrapper* operator&() { return &wrapper_; }

 private:
  fb::IStatus* status_;
  fb::ThrowStatusWrapper wrapper_;
};

TDbError ToError(const fb::FbException& exception) {
  fb::IStatus* status = exception.getStatus();
  // The buffer starts zeroed and formatStatus gets one byte less than its size, so the text always
  // stays terminated.
  char text[2048] = {};
  Master()->getUtilInterface()->formatStatus(text, sizeof text - 1, status);
  std::vector<std::intptr_t> codes;
  const std::intptr_t* vector = status->getErrors();
  // The error vector is a list of (kind, value) pairs ended by isc_arg_end. Only the values of
  // isc_arg_gds pairs become the codes that Has checks.
  while (vector && *vector != isc_arg_end) {
    const std::intptr_t kind = *vector++;
    const std::intptr_t value = *vector++;
    if (kind == isc_arg_gds) codes.push_back(value);
    // isc_arg_cstring carries a length before its pointer.
    if (kind == isc_arg_cstring) ++vector;
  }
  std::string message = text;
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return TDbError(message, std::move(codes));
}

// Runs f(status), turning Firebird's exception into ours.
template <typename F>
auto Call(F&& f) {
  // The status lives for exactly one call. The return type is whatever f returns, so Call serves
  // value calls and void calls alike.
  TStatus status;
  try {
    return f(&status);
  } catch (const fb::FbException& exception) {
    throw ToError(exception);
  }
}

// Runs f; an error saying the attachment is gone marks the database lost,
// so that its next transaction attaches anew.
template <typename F>
auto Guarded(TDatabase& database, F&& f) {
  try {
    return f();
  } catch (const TDbError& error) {
    // The same error is rethrown after marking, so callers still see it.
    if (error.IsConnectionLost()) database.MarkLost();
    throw;
  }
}

// The client library reads its configuration once, at the first attachment
// of the process, so the embedded engine's folder is set up before that one
// whatever it names: a local file may follow a server's.
void EnsureEngine() {
  static std::once_flag prepared;
  // call_once also makes concurrent first callers wait until preparation has finished.
  std::call_once(prepared, [] { PrepareEmbeddedEngine(); });
}

std::vector<unsigned char> ConnectionBlock(const TConnectParams& params, bool create,
                                           std::optional<bool> forcedWrites = std::nullopt) {
  // The parameters are written through the library's builder and then copied out, because the
  // builder's buffer dies with dispose().
  return Call([&](fb::ThrowStatusWrapper* status) {
    fb::IXpbBuilder* dpb =
        Master()->getUtilInterface()->getXpbBuilder(status, fb::IXpbBuilder::DPB, nullptr, 0);
    try {
      dpb->insertInt(status, isc_dpb_sql_dialect, kDialect);
      if (!params.userName.empty()) dpb->insertString(status, isc_dpb_user_name, params.userName.c_str());
      if (!params.password.empty()) dpb->insertString(status, isc_dpb_password, params.password.c_str());
      // The connection character set is always UTF8, whatever the database's own.
      dpb->insertString(status, isc_dpb_lc_ctype, "UTF8");
      // Page size and default character set apply only when the file is being created.
      if (create) {
        dpb->insertInt(status, isc_dpb_page_size, 8192);
        dpb->insertString(status, isc_dpb_set_db_charset, "UTF8");
      }
      // nullopt leaves the database's forced-writes setting as it is.
      if (forcedWrites) dpb->insertInt(status, isc_dpb_force_write, *forcedWrites ? 1 : 0);
      if (params.pageBuffers > 0) dpb->insertInt(status, isc_dpb_num_buffers, params.pageBuffers);
      const unsigned char* buffer = dpb->getBuffer(status);
      std::vector<unsigned char> block(buffer, buffer + dpb->getBufferLength(status));
      dpb->dispose();
      return block;
    } catch (...) {
      dpb->dispose();
      throw;
    }
  });
}

std::string FormatDouble(double value) {
  char buffer[32];
  // to_chars without a format gives the shortest text that reads back to the same double. Example:
  // 0.1 gives "0.1" and 1e20 gives "1e+20"; 32 bytes hold any such text.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string ToUpper(std::string_view text) {
  std::string result(text);
  // The cast through unsigned char keeps bytes above 127 out of toupper's undefined negative
  // range.
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

// A parameter name starts with a letter or '_' and continues with letters, digits, '_' or '$'.
// Example: ":a$1" gives the name A$1.
bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNamePart(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

template <typename T>
T Load(const unsigned char* at) {
  T value;
  // memcpy reads a value at any byte offset; message offsets need not be aligned for the type.
  std::memcpy(&value, at, sizeof value);
  return value;
}

template <typename T>
void Store(unsigned char* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

std::string ReadBlob(fb::IAttachment* attachment, fb::ITransaction* transaction, ISC_QUAD id) {
  return Call([&](fb::ThrowStatusWrapper* status) {
    fb::IBlob* blob = attachment->openBlob(status, transaction, &id, 0, nullptr);
    std::string text;
    try {
      char chunk[16384];
      for (;;) {
        unsigned length = 0;
        // Any result other than end of data appends the bytes received, so a segment delivered in
        // parts is joined.
        const int result = blob->getSegment(status, sizeof chunk, chunk, &length);
        if (result == fb::IStatus::RESULT_NO_DATA) break;
        text.append(chunk, length);
      }
      blob->close(status);
    } catch (...) {
      // On an error the blob interface is released before the error goes on.
      blob->release();
      throw;
    }
    return text;
  });
}

ISC_QUAD WriteBlob(fb::IAttachment* attachment, fb::ITransaction* transaction,
                   std::string_view text) {
  return Call([&](fb::ThrowStatusWrapper* status) {
    ISC_QUAD id{};
    fb::IBlob* blob = attachment->createBlob(status, transaction, &id, 0, nullptr);
    try {
      constexpr std::size_t kSegment = 32768;
      // The text is written in segments of at most 32768 bytes. An empty text writes no segment
      // and still yields a blob id.
      for (std::size_t at = 0; at < text.size(); at += kSegment) {
        const std::size_t length = std::min(kSegment, text.size() - at);
        blob->putSegment(status, static_cast<unsigned>(length), text.data() + at);
      }
      blob->close(status);
    } catch (...) {
      blob->release();
      throw;
    }
    return id;
  });
}

// Example: raw 12345 with scale -2 gives 123.45, held as a double.
double ScaledValue(std::int64_t raw, int scale) { return static_cast<double>(raw) * std::pow(10.0, scale); }

}  // namespace

// ---------------------------------------------------------------- errors

TDbError::TDbError(const std::string& message, std::vector<std::intptr_t> codes)
    : std::runtime_error(message), codes_(std::move(codes)) {}

bool TDbError::Has(std::intptr_t code) const {
  // A linear search of the gds codes collected by ToError.
  return std::find(codes_.begin(), codes_.end(), code) != codes_.end();
}

bool TDbError::IsUpdateConflict() const {
  return Has(isc_lock_conflict) || Has(isc_update_conflict) || Has(isc_deadlock);
}

bool TDbError::IsConnectionLost() const {
  static constexpr std::intptr_t kLost[] = {
      isc_network_error, isc_net_read_err,  isc_net_write_err, isc_net_connect_err,
      isc_lost_db_connection, isc_conn_lost, isc_att_shutdown,  isc_shutdown,
      isc_shutinprog,    isc_bad_db_handle, isc_unavailable};
  // True when any code names a network failure, a lost or shut-down attachment, a bad handle or an
  // unavailable server.
  return std::any_of(std::begin(kLost), std::end(kLost), [this](std::intptr_t code) { return Has(code); });
}

bool TDbError::IsTransient() const {
  static constexpr std::intptr_t kTransient[] = {
      isc_io_error,     isc_io_write_err, isc_io_read_err,      isc_io_open_err,
      isc_io_create_err, isc_lock_timeout, isc_out_of_temp_space, isc_virmemexh,
      isc_sys_request,  isc_bad_trans_handle};
  // A wider set: lost connections and update conflicts, plus I/O errors, a lock time-out, lack of
  // temporary space or memory, and a bad transaction handle.
  return IsConnectionLost() || IsUpdateConflict() ||
         std::any_of(std::begin(kTransient), std::end(kTransient),
                     [this](std::intptr_t code) { return Has(code); });
}

// ---------------------------------------------------------------- values

std::string AsString(const TValue& value) {
  // Null gives an empty string; a double goes through FormatDouble.
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return std::to_string(*integer);
  if (const auto* real = std::get_if<double>(&value)) return FormatDouble(*real);
  return {};
}

std::optional<double> AsDouble(const TValue& value) {
  if (const auto* real = std::get_if<double>(&value)) return *real;
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return static_cast<double>(*integer);
  if (const auto* text = std::get_if<std::string>(&value)) {
    double result = 0;
    const char* end = text->data() + text->size();
    const auto parsed = std::from_chars(text->data(), end, result);
    // The whole text must be a number. " 1" and "1x" give nullopt, because from_chars accepts
    // neither leading blanks nor trailing characters.
    if (parsed.ec == std::errc() && parsed.ptr == end && !text->empty()) return result;
  }
  return std::nullopt;
}

std::optional<std::int64_t> AsInteger(const TValue& value) {
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return *integer;
  if (const auto* real = std::get_if<double>(&value)) {
    // llround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. Infinity and NaN give
    // nullopt.
    if (std::isfinite(*real)) return static_cast<std::int64_t>(std::llround(*real));
    return std::nullopt;
  }
  if (const auto* text = std::get_if<std::string>(&value)) {
    std::int64_t result = 0;
    const char* end = text->data() + text->size();
    const auto parsed = std::from_chars(text->data(), end, result);
    // A text must be a whole integer: "2.5" gives nullopt because parsing stops at the point.
    if (parsed.ec == std::errc() && parsed.ptr == end && !text->empty()) return result;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- named parameters

TNamedSql TranslateNamedParams(std::string_view sql) {
  // Example: select * from t where a = :Id and b = ':x' -- :y becomes the same text with a = ? and
  // the names list ID. The quoted ':x' and the comment are copied unchanged.
  TNamedSql result;
  result.text.reserve(sql.size());
  std::size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    // String literals and quoted identifiers are copied verbatim, so a colon inside them is never
    // a parameter. Example: 'it''s' stays one literal.
    if (c == '\'' || c == '"') {
      // A doubled quote inside stays inside.
      std::size_t end = i + 1;
      while (end < sql.size()) {
        if (sql[end] == c) {
          if (end + 1 < sql.size() && sql[end + 1] == c) {
            end += 2;
            continue;
          }
          break;
        }
        ++end;
      }
      // An unterminated quote runs to the end of the text.
      end = std::min(end + 1, sql.size());
      result.text.append(sql.substr(i, end - i));
      i = end;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      // A line comment is copied up to its newline; the newline itself is copied on the next pass.
      const std::size_t end = std::min(sql.find('\n', i), sql.size());
      result.text.append(sql.substr(i, end - i));
      i = end;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      const std::size_t close = sql.find("*/", i + 2);
      const std::size_t end = close == std::string_view::npos ? sql.size() : close + 2;
      result.text.append(sql.substr(i, end - i));
      i = end;
    } else if (c == ':' && i + 1 < sql.size() && IsNameStart(sql[i + 1])) {
      std::size_t end = i + 1;
      while (end < sql.size() && IsNamePart(sql[end])) ++end;
      // Each occurrence gets its own entry, so a name used twice fills two '?' slots, and Set
      // fills both.
      result.names.push_back(ToUpper(sql.substr(i + 1, end - i - 1)));
      result.text.push_back('?');
      i = end;
    } else {
      result.text.push_back(c);
      ++i;
    }
  }
  return result;
}

// ---------------------------------------------------------------- database

bool IsLocalDatabase(std::string_view database) {
  const std::size_t colon = database.find(':');
  // Without a colon the text can only be a path or an alias on this machine.
  if (colon == std::string_view::npos) return true;
  // "/data/a:b.fdb" is a path; "server:/data/a.fdb" names a host.
  return database.find('/') < colon;
}

// The engine folder is prepared before the first attachment. A failing attach throws from the
// constructor, so no object is left half open.
TDatabase::TDatabase(TConnectParams params) : params_(std::move(params)) {
  EnsureEngine();
  const std::vector<unsigned char> block = ConnectionBlock(params_, false);
  attachment_ = Call([&](fb::ThrowStatusWrapper* status) {
    return Master()->getDispatcher()->attachDatabase(status, params_.database.c_str(),
                                                    static_cast<unsigned>(block.size()),
                                                    block.data());
  });
}

TDatabase TDatabase::Create(TConnectParams params, bool forcedWrites) {
  EnsureEngine();
  const std::vector<unsigned char> block = ConnectionBlock(params, true, forcedWrites);
  TDatabase database;
  // The parameters are moved into the object only after creation, because the lambda still reads
  // params.database.
  database.attachment_ = Call([&](fb::ThrowStatusWrapper* status) {
    return Master()->getDispatcher()->createDatabase(status, params.database.c_str(),
                                                    static_cast<unsigned>(block.size()),
                                                    block.data());
  });
  database.params_ = std::move(params);
  return database;
}

void SetForcedWrites(const TConnectParams& params, bool on) {
  EnsureEngine();
  // Forced writes are applied during the attach itself, so the attachment is detached at once.
  const std::vector<unsigned char> block = ConnectionBlock(params, false, on);
  fb::IAttachment* attachment = Call([&](fb::ThrowStatusWrapper* status) {
    return Master()->getDispatcher()->attachDatabase(status, params.database.c_str(),
                                                    static_cast<unsigned>(block.size()),
                                                    block.data());
  });
  Call([&](fb::ThrowStatusWrapper* status) { attachment->detach(status); });
}

TDatabase::~TDatabase() {
  if (attachment_) {
    try {
      // If Close throws, attachment_ stays set and the release below frees it.
      Close();
    } catch (...) {
      // A destructor never throws; the attachment is released below.
    }
    if (attachment_) attachment_->release();
  }
}

// The generation is copied, not reset, while the lost flag and the attachment move out of other.
TDatabase::TDatabase(TDatabase&& other) noexcept
    : params_(std::move(other.params_)),
      attachment_(std::exchange(other.attachment_, nullptr)),
      generation_(other.generation_),
      lost_(std::exchange(other.lost_, false)) {}

TDatabase& TDatabase::operator=(TDatabase&& other) noexcept {
  if (this != &other) {
    // old takes the current attachment, and its destructor closes it when this block ends.
    TDatabase old(std::move(*this));
    params_ = std::move(other.params_);
    attachment_ = std::exchange(other.attachment_, nullptr);
    // Past anything made on this object before: those handles are stale.
    generation_ = std::max(generation_, other.generation_) + 1;
    lost_ = std::exchange(other.lost_, false);
  }
  return *this;
}

void TDatabase::Close() {
  if (!attachment_) return;
  // detach() releases the interface only when it succeeds.
  Call([&](fb::ThrowStatusWrapper* status) { attachment_->detach(status); });
  // Reached only after a successful detach. A throwing detach keeps the pointer for the destructor
  // to release.
  attachment_ = nullptr;
}

void TDatabase::Reconnect() {
  if (attachment_) {
    // A lost attachment cannot detach; releasing it frees ours.
    attachment_->release();
    attachment_ = nullptr;
  }
  // Raising the generation first makes every transaction and statement of the old attachment
  // stale. lost_ stays true if the attach below throws, so the next Start tries again.
  ++generation_;
  lost_ = true;
  EnsureEngine();
  const std::vector<unsigned char> block = ConnectionBlock(params_, false);
  attachment_ = Call([&](fb::ThrowStatusWrapper* status) {
    return Master()->getDispatcher()->attachDatabase(status, params_.database.c_str(),
                                                    static_cast<unsigned>(block.size()),
                                                    block.data());
  });
  lost_ = false;
}

void TDatabase::CancelOperation() noexcept {
  if (!attachment_) return;
  try {
    // fb_cancel_raise makes the request now running in this attachment fail with an error; that
    // error surfaces in the call that runs it.
    Call([&](fb::ThrowStatusWrapper* status) { attachment_->cancelOperation(status, fb_cancel_raise); });
  } catch (...) {
    // Nothing running, or the attachment is going: nothing to stop.
  }
}

// ---------------------------------------------------------------- transactions

TTransaction::TTransaction(TDatabase& database, const TTransactionParams& params, bool start)
    : database_(&database), params_(params) {
  // With start false the transaction stays inactive until Start is called.
  if (start) Start();
}

TTransaction::~TTransaction() {
  // A stale handle is released without any server call. Otherwise a rollback is tried, and the
  // handle is released if the rollback threw and left it set.
  if (transaction_ && !DropIfStale()) {
    try {
      Rollback();
    } catch (...) {
      // The engine rolls back a transaction whose handle is lost.
    }
    if (transaction_) transaction_->release();
  }
}

TTransaction::TTransaction(TTransaction&& other) noexcept
    : database_(other.database_),
      params_(other.params_),
      transaction_(std::exchange(other.transaction_, nullptr)),
      generation_(other.generation_),
      databaseGeneration_(other.databaseGeneration_) {}

TTransaction& TTransaction::operator=(TTransaction&& other) noexcept {
  if (this != &other) {
    // old takes the current transaction, and its destructor rolls it back.
    TTransaction old(std::move(*this));
    database_ = other.database_;
    params_ = other.params_;
    transaction_ = std::exchange(other.transaction_, nullptr);
    generation_ = other.generation_;
    databaseGeneration_ = other.databaseGeneration_;
  }
  return *this;
}

bool TTransaction::DropIfStale() noexcept {
  // Stale means started under another database generation, or on a database now marked lost. true
  // only when a handle was actually dropped.
  if (!transaction_ || (databaseGeneration_ == database_->Generation() && !database_->IsLost())) return false;
  transaction_->release();
  transaction_ = nullptr;
  return true;
}

void TTransaction::Start() {
  DropIfStale();
  // An active, current transaction makes Start a no-op.
  if (transaction_) return;
  if (database_->IsLost()) database_->Reconnect();
  if (!database_->IsOpen()) throw TDbError("The database is not open.", {isc_bad_db_handle});
  try {
    // Guarded marks the database lost before the catch below reconnects. The retry runs unguarded,
    // and its failure propagates to the caller.
    Guarded(*database_, [&] { StartOnce(); });
  } catch (const TDbError& error) {
    // An attachment lost while nothing ran shows here first: attach anew
    // once; when that fails too, the error says why.
    if (!error.IsConnectionLost()) throw;
    database_->Reconnect();
    StartOnce();
  }
}

void TTransaction::StartOnce() {
  // The database generation is recorded before the start, so a later reconnect makes this handle
  // stale.
  databaseGeneration_ = database_->Generation();
  transaction_ = Call([&](fb::ThrowStatusWrapper* status) {
    fb::IXpbBuilder* tpb =
        Master()->getUtilInterface()->getXpbBuilder(status, fb::IXpbBuilder::TPB, nullptr, 0);
    try {
      // Read committed takes its record-version flag from recVersion; any other isolation becomes
      // concurrency (snapshot).
      if (params_.isolation == TTransactionParams::TIsolation::kReadCommitted) {
        tpb->insertTag(status, isc_tpb_read_committed);
        tpb->insertTag(status, params_.recVersion ? isc_tpb_rec_version : isc_tpb_no_rec_version);
      } else {
        tpb->insertTag(status, isc_tpb_concurrency);
      }
      tpb->insertTag(status, params_.wait ? isc_tpb_wait : isc_tpb_nowait);
      tpb->insertTag(status, params_.readOnly ? isc_tpb_read : isc_tpb_write);
      if (params_.noAutoUndo) tpb->insertTag(status, isc_tpb_no_auto_undo);
      // Each start raises the generation, so a cursor opened under an earlier run of this object
      // reads as ended.
      ++generation_;
      fb::ITransaction* started = database_->Handle()->startTransaction(
          status, tpb->getBufferLength(status), tpb->getBuffer(status));
      tpb->dispose();
      return started;
    } catch (...) {
      tpb->dispose();
      throw;
    }
  });
}

void TTransaction::Commit() {
  // Stale fails with isc_lost_db_connection, so IsConnectionLost and IsTransient hold for this
  // error.
  if (DropIfStale()) throw TDbError("The connection to the database was lost.", {isc_lost_db_connection});
  if (!transaction_) throw TDbError("The transaction is not active.");
  Guarded(*database_, [&] { Call([&](fb::ThrowStatusWrapper* status) { transaction_->commit(status); }); });
  // Cleared only after success; a failed commit leaves the transaction active for Rollback.
  transaction_ = nullptr;
}

void TTransaction::CommitRetaining() {
  if (DropIfStale()) throw TDbError("The connection to the database was lost.", {isc_lost_db_connection});
  if (!transaction_) throw TDbError("The transaction is not active.");
  // The handle and the generation are kept, so cursors opened on this run still count as alive.
  Guarded(*database_,
          [&] { Call([&](fb::ThrowStatusWrapper* status) { transaction_->commitRetaining(status); }); });
}

void TTransaction::Rollback() {
  // An inactive or stale transaction makes this a no-op.
  if (DropIfStale() || !transaction_) return;
  try {
    Call([&](fb::ThrowStatusWrapper* status) { transaction_->rollback(status); });
  } catch (const TDbError& error) {
    // The server undoes the work of a lost attachment by itself.
    if (!error.IsConnectionLost()) throw;
    // A lost connection is not reported: the database is marked lost, so the next Start attaches
    // anew.
    database_->MarkLost();
    transaction_->release();
  }
  transaction_ = nullptr;
}

void ExecuteImmediate(TTransaction& transaction, std::string_view sql) {
  if (!transaction.IsActive()) throw TDbError("The transaction is not active.");
  // The copy supplies the terminating NUL that execute needs; the statement takes no parameters
  // and returns no output.
  const std::string text(sql);
  Guarded(transaction.Database(), [&] {
    Call([&](fb::ThrowStatusWrapper* status) {
      transaction.Database().Handle()->execute(status, transaction.Handle(), 0, text.c_str(),
                                               kDialect, nullptr, nullptr, nullptr, nullptr);
    });
  });
}

// ---------------------------------------------------------------- statements

TStatement::TStatement(TTransaction& transaction, std::string_view sql)
    : transaction_(&transaction), named_(TranslateNamedParams(sql)) {
  // One value slot per name occurrence, each starting null.
  params_.resize(named_.names.size());
}

TStatement::TStatement(TTransaction& transaction, std::string_view sql, std::size_t positional)
    : transaction_(&transaction) {
  // The text is sent untranslated with its own '?' markers. The names "1", "2", ... let Set("2",
  // v) reach the same slot as SetAt(1, v).
  named_.text = std::string(sql);
  for (std::size_t i = 0; i < positional; ++i) named_.names.push_back(std::to_string(i + 1));
  params_.resize(positional);
}

TStatement::~TStatement() { Release(); }

TStatement::TStatement(TStatement&& other) noexcept
    : transaction_(other.transaction_),
      named_(std::move(other.named_)),
      params_(std::move(other.params_)),
      statement_(std::exchange(other.statement_, nullptr)),
      databaseGeneration_(other.databaseGeneration_),
      outMeta_(std::exchange(other.outMeta_, nullptr)),
      cursor_(std::exchange(other.cursor_, nullptr)),
      cursorGeneration_(other.cursorGeneration_),
      statementType_(other.statementType_),
      outBuffer_(std::move(other.outBuffer_)),
      fieldNames_(std::move(other.fieldNames_)),
      columns_(std::move(other.columns_)),
      row_(std::move(other.row_)),
      inMeta_(std::exchange(other.inMeta_, nullptr)),
      inputReady_(std::exchange(other.inputReady_, false)),
      slots_(std::move(other.slots_)),
      inBuffer_(std::move(other.inBuffer_)) {}

TStatement& TStatement::operator=(TStatement&& other) noexcept {
  if (this != &other) {
    // The server objects of this statement are freed before the other's are taken.
    Release();
    transaction_ = other.transaction_;
    named_ = std::move(other.named_);
    params_ = std::move(other.params_);
    statement_ = std::exchange(other.statement_, nullptr);
    databaseGeneration_ = other.databaseGeneration_;
    outMeta_ = std::exchange(other.outMeta_, nullptr);
    cursor_ = std::exchange(other.cursor_, nullptr);
    cursorGeneration_ = other.cursorGeneration_;
    statementType_ = other.statementType_;
    outBuffer_ = std::move(other.outBuffer_);
    fieldNames_ = std::move(other.fieldNames_);
    columns_ = std::move(other.columns_);
    row_ = std::move(other.row_);
    inMeta_ = std::exchange(other.inMeta_, nullptr);
    inputReady_ = std::exchange(other.inputReady_, false);
    slots_ = std::move(other.slots_);
    inBuffer_ = std::move(other.inBuffer_);
  }
  return *this;
}

void TStatement::Release() noexcept {
  // The cursor goes before the metadata and the statement it depends on; a failing close is
  // ignored and the cursor released.
  if (cursor_) {
    try {
      Close();
    } catch (...) {
    }
    if (cursor_) cursor_->release();
    cursor_ = nullptr;
  }
  if (outMeta_) outMeta_->release();
  outMeta_ = nullptr;
  if (inMeta_) inMeta_->release();
  inMeta_ = nullptr;
  inputReady_ = false;
  slots_.clear();
  inBuffer_.clear();
  if (statement_) statement_->release();
  statement_ = nullptr;
}

void TStatement::SetTransaction(TTransaction& transaction) {
  // A statement prepared on another attachment is released, so the next Prepare uses the new one.
  // On the same database the preparation is kept.
  if (&transaction.Database() != &transaction_->Database()) {
    // A prepared statement belongs to its attachment.
    Release();
  }
  Close();
  transaction_ = &transaction;
}

void TStatement::Prepare() {
  return Guarded(transaction_->Database(), [this] { return PrepareUnguarded(); });
}

void TStatement::PrepareUnguarded() {
  // Prepared on an attachment since replaced: prepared again on the new one.
  if (statement_ && databaseGeneration_ != transaction_->Database().Generation()) Release();
  if (statement_) return;
  if (!transaction_->IsActive()) throw TDbError("The transaction is not active.");
  databaseGeneration_ = transaction_->Database().Generation();
  Call([&](fb::ThrowStatusWrapper* status) {
    // Metadata is prefetched with the prepare, so the calls below need no further round trips.
    statement_ = transaction_->Database().Handle()->prepare(
        status, transaction_->Handle(), 0, named_.text.c_str(), kDialect,
        fb::IStatement::PREPARE_PREFETCH_METADATA);
    statementType_ = statement_->getType(status);
    outMeta_ = statement_->getOutputMetadata(status);
    // One output buffer sized for the whole row; Fetch and single-row execution both decode from
    // it.
    outBuffer_.assign(outMeta_->getMessageLength(status), 0);
    const unsigned count = outMeta_->getCount(status);
    fieldNames_.clear();
    columns_.clear();
    for (unsigned i = 0; i < count; ++i) {
      const char* alias = outMeta_->getAlias(status, i);
      // A column alias wins; without one the field name is used.
      fieldNames_.push_back(alias && *alias ? alias : outMeta_->getField(status, i));
      // Masking bit 0 drops the null-allowed flag from the type. A text column in character set 1
      // is marked as binary, so ReadRow keeps its blanks.
      columns_.push_back({outMeta_->getNullOffset(status, i), outMeta_->getOffset(status, i),
                          outMeta_->getType(status, i) & ~1u, outMeta_->getScale(status, i),
                          outMeta_->getLength(status, i), outMeta_->getCharSet(status, i) == kOctetsCharSet});
    }
    row_.assign(count, TValue());
  });
}

TStatement& TStatement::Set(std::string_view name, TValue value) {
  // Names match regardless of case. Every occurrence gets the value, and an unknown name throws
  // invalid_argument rather than TDbError.
  const std::string key = ToUpper(name);
  bool found = false;
  for (std::size_t i = 0; i < named_.names.size(); ++i) {
    if (named_.names[i] == key) {
      params_[i] = value;
      found = true;
    }
  }
  if (!found) throw std::invalid_argument("The statement has no parameter " + key + ".");
  return *this;
}

TStatement& TStatement::SetAt(std::size_t index, TValue value) {
  // The index is 0-based; at() throws out_of_range past the last slot.
  params_.at(index) = std::move(value);
  return *this;
}

// All values become null; the message layout stays as built.
void TStatement::ClearParams() { std::fill(params_.begin(), params_.end(), TValue()); }

bool TStatement::InputFits() const {
  // Decides whether the current message layout can carry the present values. A null always fits
  // and a text for a BLOB slot always fits. Example: a text slot of capacity 10 with a 12-byte
  // text fails, so BuildInput widens it.
  if (!inputReady_) return false;
  for (std::size_t i = 0; i < params_.size(); ++i) {
    const TParamSlot& slot = slots_[i];
    const TValue& value = params_[i];
    if (IsNull(value)) continue;
    if (const auto* text = std::get_if<std::string>(&value)) {
      if (slot.serverType == SQL_BLOB) continue;
      if (slot.kind != TSlotKind::kText || text->size() > slot.capacity) return false;
    } else if (std::holds_alternative<std::int64_t>(value)) {
      if (slot.kind != TSlotKind::kInteger) return false;
    } else if (slot.kind != TSlotKind::kReal) {
      return false;
    }
  }
  return true;
}

void TStatement::BuildInput() {
  Call([&](fb::ThrowStatusWrapper* status) {
    fb::IMessageMetadata* serverIn = statement_->getInputMetadata(status);
    fb::IMessageMetadata* built = nullptr;
    try {
      const unsigned count = serverIn->getCount(status);
      // Example: a positional statement constructed with a count other than its '?' markers.
      if (count != params_.size()) {
        throw TDbError("The statement's parameters do not match its text.");
      }
      // A rebuild starts from the previous slots, so text capacities only grow and the server
      // types are read once.
      std::vector<TParamSlot> slots = inputReady_ ? slots_ : std::vector<TParamSlot>(count);
      if (!inputReady_) {
        for (unsigned i = 0; i < count; ++i) {
          slots[i].serverType = serverIn->getType(status, i) & ~1u;
          slots[i].serverLength = serverIn->getLength(status, i);
          // Binary texts (RDB$DB_KEY, OCTETS columns) go as bytes: read as
          // UTF-8 the server would refuse most of them.
          slots[i].octets = (slots[i].serverType == SQL_TEXT || slots[i].serverType == SQL_VARYING) &&
                            serverIn->getCharSet(status, i) == kOctetsCharSet;
        }
      }
      // Each value travels in its own type; the server converts it to the
      // column's (a number into a text column, a text into a number). A
      // null keeps its slot's kind, so nulls coming and going do not
      // change the layout.
      for (unsigned i = 0; i < count; ++i) {
        TParamSlot& slot = slots[i];
        const TValue& value = params_[i];
        if (const auto* text = std::get_if<std::string>(&value)) {
          if (slot.serverType == SQL_BLOB) {
            slot.kind = TSlotKind::kServer;
          } else {
            if (text->size() > kMaxVarchar) throw TDbError("A text parameter is too long.");
            const bool wasText = slot.kind == TSlotKind::kText;
            const bool serverText = slot.serverType == SQL_TEXT || slot.serverType == SQL_VARYING;
            // Capacity is the text's size (at least 1), never below the previous text capacity,
            // and grows to the column's declared length when the text fits it. Example:
            // VARCHAR(50) with "abc" gives 50; a later 60-byte text gives 60.
            std::size_t capacity = std::max<std::size_t>(1, text->size());
            if (wasText) capacity = std::max<std::size_t>(capacity, slot.capacity);
            if (serverText && text->size() <= slot.serverLength) {
              capacity = std::max<std::size_t>(capacity, slot.serverLength);
            }
            slot.kind = TSlotKind::kText;
            // Capped at kMaxVarchar, which the check above already enforces.
            slot.capacity = static_cast<unsigned>(std::min<std::size_t>(capacity, kMaxVarchar));
          }
        } else if (std::holds_alternative<std::int64_t>(value)) {
          slot.kind = TSlotKind::kInteger;
        } else if (std::holds_alternative<double>(value)) {
          slot.kind = TSlotKind::kReal;
        }
      }
      // Without parameters no metadata is built, inMeta_ ends null and Execute sends no message.
      if (count > 0) {
        fb::IMetadataBuilder* builder = serverIn->getBuilder(status);
        try {
          for (unsigned i = 0; i < count; ++i) {
            const TParamSlot& slot = slots[i];
            switch (slot.kind) {
              // A BLOB slot keeps the server's type; its value goes as a blob id written by
              // Execute.
              case TSlotKind::kServer:
                break;
              case TSlotKind::kText:
                builder->setType(status, i, SQL_VARYING);
                builder->setLength(status, i, slot.capacity);
                builder->setCharSet(status, i, slot.octets ? kOctetsCharSet : kUtf8CharSet);
                builder->setSubType(status, i, 0);
                builder->setScale(status, i, 0);
                break;
              case TSlotKind::kInteger:
                builder->setType(status, i, SQL_INT64);
                builder->setLength(status, i, sizeof(std::int64_t));
                builder->setSubType(status, i, 0);
                builder->setScale(status, i, 0);
                break;
              case TSlotKind::kReal:
                builder->setType(status, i, SQL_DOUBLE);
                builder->setLength(status, i, sizeof(double));
                builder->setSubType(status, i, 0);
                builder->setScale(status, i, 0);
                break;
            }
          }
          built = builder->getMetadata(status);
          builder->release();
        } catch (...) {
          builder->release();
          throw;
        }
        // Offsets come from the built metadata, not the server's, because types and lengths
        // differ.
        for (unsigned i = 0; i < count; ++i) {
          slots[i].nullOffset = built->getNullOffset(status, i);
          slots[i].offset = built->getOffset(status, i);
        }
        inBuffer_.assign(built->getMessageLength(status), 0);
      }
      // The slots are replaced only after every step succeeded, so a failure leaves the previous
      // layout intact.
      slots_ = std::move(slots);
    } catch (...) {
      if (built) built->release();
      serverIn->release();
      throw;
    }
    serverIn->release();
    if (inMeta_) inMeta_->release();
    // The old metadata is released only after the new one exists.
    inMeta_ = built;
    inputReady_ = true;
  });
}

void TStatement::Execute() {
  return Guarded(transaction_->Database(), [this] { return ExecuteUnguarded(); });
}

void TStatement::ExecuteUnguarded() {
  // Prepare runs first, so a statement from a replaced attachment is prepared again. Any open
  // cursor of this statement is then closed.
  Prepare();
  Close();
  if (!transaction_->IsActive()) throw TDbError("The transaction is not active.");
  fb::IAttachment* attachment = transaction_->Database().Handle();
  fb::ITransaction* transaction = transaction_->Handle();
  if (!InputFits()) BuildInput();
  Call([&](fb::ThrowStatusWrapper* status) {
    unsigned char* message = inBuffer_.data();
    for (std::size_t i = 0; i < params_.size(); ++i) {
      const TParamSlot& slot = slots_[i];
      const TValue& value = params_[i];
      // -1 marks null. A null's data area is left as it was, so its slot keeps its layout.
      Store<short>(message + slot.nullOffset, IsNull(value) ? -1 : 0);
      unsigned char* data = message + slot.offset;
      if (const auto* text = std::get_if<std::string>(&value)) {
        if (slot.serverType == SQL_BLOB) {
          // The blob is created in the same transaction before the statement runs, and its id goes
          // into the slot.
          Store<ISC_QUAD>(data, WriteBlob(attachment, transaction, *text));
        } else {
          // A varying text is a 2-byte length followed by the bytes; capacity was checked by
          // InputFits or BuildInput.
          Store<unsigned short>(data, static_cast<unsigned short>(text->size()));
          std::memcpy(data + sizeof(unsigned short), text->data(), text->size());
        }
      } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        Store<std::int64_t>(data, *integer);
      } else if (const auto* real = std::get_if<double>(&value)) {
        Store<double>(data, *real);
      }
    }
    void* in = inBuffer_.empty() ? nullptr : message;
    // Selects open a cursor stamped with the transaction's generation; the row stays null until
    // the first Fetch.
    if (statementType_ == isc_info_sql_stmt_select || statementType_ == isc_info_sql_stmt_select_for_upd) {
      cursor_ = statement_->openCursor(status, transaction, inMeta_, in, outMeta_, 0);
      cursorGeneration_ = transaction_->Generation();
      std::fill(row_.begin(), row_.end(), TValue());
    } else {
      // Other statements that return columns deliver one row at once, and it is decoded right
      // away.
      const bool hasOutput = !fieldNames_.empty();
      statement_->execute(status, transaction, inMeta_, in, hasOutput ? outMeta_ : nullptr,
                          hasOutput ? outBuffer_.data() : nullptr);
      if (hasOutput) ReadRow(outBuffer_.data());
    }
  });
}

bool TStatement::Fetch() {
  return Guarded(transaction_->Database(), [this] { return FetchUnguarded(); });
}

bool TStatement::FetchUnguarded() {
  // No open cursor, after the end or before any select, gives false.
  if (!cursor_) return false;
  // A cursor from an earlier run of the transaction, or one whose transaction has ended, is closed
  // and reported as an error.
  if (!transaction_->IsActive() || transaction_->Generation() != cursorGeneration_) {
    Close();
    throw TDbError("The cursor's transaction has ended.");
  }
  const int result = Call([&](fb::ThrowStatusWrapper* status) {
    return cursor_->fetchNext(status, outBuffer_.data());
  });
  if (result != fb::IStatus::RESULT_OK) {
    // At the end of the data the cursor closes itself and the row returns to nulls.
    Close();
    std::fill(row_.begin(), row_.end(), TValue());
    return false;
  }
  ReadRow(outBuffer_.data());
  return true;
}

void TStatement::Close() {
  if (!cursor_) return;
  // The pointer is cleared first, so cursor_ is null even when the close below throws.
  fb::IResultSet* cursor = std::exchange(cursor_, nullptr);
  // The end of its transaction has closed the cursor already; closing it
  // again, possibly after the attachment is gone, upsets the client library.
  if (!transaction_->IsActive() || transaction_->Generation() != cursorGeneration_) {
    cursor->release();
    return;
  }
  try {
    Call([&](fb::ThrowStatusWrapper* status) { cursor->close(status); });
  } catch (...) {
    // A failed close still frees the interface, then the error goes on.
    cursor->release();
    throw;
  }
}

std::int64_t TStatement::RowsAffected() {
  // Before any prepare, 0 rows.
  if (!statement_) return 0;
  return static_cast<std::int64_t>(
      Call([&](fb::ThrowStatusWrapper* status) { return statement_->getAffectedRecords(status); }));
}

const TValue& TStatement::Field(std::string_view name) const {
  const std::string key = ToUpper(name);
  for (std::size_t i = 0; i < fieldNames_.size(); ++i) {
    // Case-insensitive; with duplicate names the first column wins. The reference stays valid only
    // until the next Fetch or Execute.
    if (ToUpper(fieldNames_[i]) == key) return row_[i];
  }
  throw std::invalid_argument("The statement has no field " + key + ".");
}

std::string TStatement::Plan() {
  Prepare();
  std::string plan = Call([&](fb::ThrowStatusWrapper* status) {
    // false asks for the plain plan rather than the detailed one. An empty or all-blank plan gives
    // an empty string.
    const char* text = statement_->getPlan(status, false);
    return std::string(text ? text : "");
  });
  const auto first = plan.find_first_not_of(" \r\n\t");
  const auto last = plan.find_last_not_of(" \r\n\t");
  return first == std::string::npos ? std::string() : plan.substr(first, last - first + 1);
}

void TStatement::ReadRow(const unsigned char* buffer) {
  for (std::size_t i = 0; i < row_.size(); ++i) {
    const TColumn& column = columns_[i];
    // A nonzero null indicator gives null whatever the data bytes hold.
    if (Load<short>(buffer + column.nullOffset) != 0) {
      row_[i] = TValue();
      continue;
    }
    const unsigned char* data = buffer + column.offset;
    const int scale = column.scale;
    switch (column.type) {
      case SQL_TEXT: {
        std::string text(reinterpret_cast<const char*>(data), column.length);
        // Fixed-width texts come padded with blanks; binary ones are bytes
        // in which a blank is a value like any other.
        if (!column.octets) text.erase(text.find_last_not_of(' ') + 1);
        row_[i] = std::move(text);
        break;
      }
      case SQL_VARYING: {
        const char* text = reinterpret_cast<const char*>(data) + sizeof(unsigned short);
        const unsigned short length = Load<unsigned short>(data);
        // A text column keeps its string's buffer from row to row.
        if (auto* current = std::get_if<std::string>(&row_[i])) {
          current->assign(text, length);
        } else {
          row_[i] = std::string(text, length);
        }
        break;
      }
      case SQL_SHORT:
        // Scale 0 gives an integer; otherwise a double. Example: NUMERIC(9,2) stored as 12345
        // gives 123.45.
        row_[i] = scale == 0 ? TValue(std::int64_t{Load<short>(data)}) : TValue(ScaledValue(Load<short>(data), scale));
        break;
      case SQL_LONG:
        row_[i] = scale == 0 ? TValue(std::int64_t{Load<ISC_LONG>(data)})
                             : TValue(ScaledValue(Load<ISC_LONG>(data), scale));
        break;
      case SQL_INT64:
        row_[i] = scale == 0 ? TValue(std::int64_t{Load<ISC_INT64>(data)})
                             : TValue(ScaledValue(Load<ISC_INT64>(data), scale));
        break;
      case SQL_FLOAT:
        row_[i] = static_cast<double>(Load<float>(data));
        break;
      case SQL_DOUBLE:
      case SQL_D_FLOAT:
        row_[i] = Load<double>(data);
        break;
      case SQL_BOOLEAN:
        // Booleans come back as the integers 0 and 1.
        row_[i] = std::int64_t{Load<unsigned char>(data) != 0};
        break;
      case SQL_TYPE_DATE:
        // Firebird dates count days from 1858-11-17, which lies 15018 days before day number 0.
        // Example: 15018 gives 0.0.
        row_[i] = Load<ISC_DATE>(data) + kFirebirdDateOrigin;
        break;
      case SQL_TYPE_TIME:
        // Firebird times count ten-thousandths of a second, which becomes a fraction of a day.
        // Example: 12:00 is 432000000, which gives 0.5.
        row_[i] = Load<ISC_TIME>(data) / (86400.0 * ISC_TIME_SECONDS_PRECISION);
        break;
      case SQL_TIMESTAMP: {
        const ISC_TIMESTAMP stamp = Load<ISC_TIMESTAMP>(data);
        // Date and time of day are summed into one day number.
        row_[i] = stamp.timestamp_date + kFirebirdDateOrigin +
                  stamp.timestamp_time / (86400.0 * ISC_TIME_SECONDS_PRECISION);
        break;
      }
      case SQL_BLOB:
        // The whole blob is read as a string in the current transaction, once for each row.
        row_[i] = ReadBlob(transaction_->Database().Handle(), transaction_->Handle(), Load<ISC_QUAD>(data));
        break;
      default:
        // A column type not handled above reads as null.
        row_[i] = TValue();
        break;
    }
  }
}

}  // namespace db
