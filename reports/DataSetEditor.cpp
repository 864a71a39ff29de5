/*
 * Keeps a whole table in memory and runs an edit cycle over it. TDataSetTable::Reopen fetches
 * every row into rows_. Rebuild then derives shown_, a list of indices into rows_, from the filter
 * and the sort, and puts the current record back by its key; callbacks tell the frame about each
 * change. TDataSetEditor goes from New or Edit to either Confirm (Validate, Post, Reopen, Locate)
 * or Cancel, and deletes through CanDelete and DeleteRecord. Every write runs in the table's
 * transaction. After a failure, that transaction is rolled back and started again so the next
 * action has an active one.
 */
#include "reports/DataSetEditor.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "runtime/OperatorMessages.h"
#include "runtime/OperatorQuestions.h"

namespace reports {

namespace {

// Only the int64 and double alternatives count as numbers; every other alternative is compared
// through its text.
bool IsNumber(const db::TValue& value) {
  return std::holds_alternative<std::int64_t>(value) || std::holds_alternative<double>(value);
}

// Nulls first, numbers by value, texts by their bytes.
int Compare(const db::TValue& a, const db::TValue& b) {
  // Worked cases: null against null gives 0, null against 5 gives -1, and 5 against null gives 1.
  // Nulls therefore sort first in ascending order.
  if (db::IsNull(a) || db::IsNull(b)) return db::IsNull(a) == db::IsNull(b) ? 0 : db::IsNull(a) ? -1 : 1;
  // An int and a double compare as doubles, so 2 and 2.0 are equal. A number against a text
  // compares as texts, so 10 sorts before "9".
  if (IsNumber(a) && IsNumber(b)) {
    const double x = *db::AsDouble(a), y = *db::AsDouble(b);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  return db::AsString(a).compare(db::AsString(b));
}

// Double quotes make each name a delimited SQL identifier, so the name is used exactly as written.
std::string Quoted(std::string_view column) { return "\"" + std::string(column) + "\""; }

}  // namespace

// Both null is equal, one null is not, and everything else is equal when Compare finds no order
// between the two values.
bool SameValue(const db::TValue& a, const db::TValue& b) {
  if (db::IsNull(a) || db::IsNull(b)) return db::IsNull(a) && db::IsNull(b);
  return Compare(a, b) == 0;
}

// ---- TDataSetTable ----

TDataSetTable::TDataSetTable(db::TTransaction& transaction, std::string table,
                             std::vector<std::string> columns, std::string keyColumn,
                             std::string orderBy)
    : transaction_(&transaction),
      table_(std::move(table)),
      columns_(std::move(columns)),
      orderBy_(std::move(orderBy)) {
  // The key must be one of the columns read; otherwise construction fails with invalid_argument,
  // before any row is fetched.
  keyIndex_ = ColumnIndex(keyColumn);
  if (keyIndex_ < 0) throw std::invalid_argument("key column " + keyColumn + " is not read");
}

int TDataSetTable::ColumnIndex(std::string_view column) const {
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i] == column) return static_cast<int>(i);
  }
  return -1;
}

// The current key is captured before the rows are replaced, so Rebuild can find the same record
// again. The select lists the quoted columns in columns_ order, which is what lets Row(i)[k] match
// columns_[k].
void TDataSetTable::Reopen() {
  const std::optional<db::TValue> keep = CurrentKey();
  std::string sql = "select ";
  for (std::size_t i = 0; i < columns_.size(); ++i) sql += (i ? ", " : "") + Quoted(columns_[i]);
  sql += " from " + table_;
  if (!orderBy_.empty()) sql += " order by " + orderBy_;
  transaction_->Start();
  // Rows go into a local vector and are moved in only after the fetch ends. An exception while
  // fetching therefore leaves the old rows_ and open_ as they were.
  std::vector<TRow> rows;
  db::TStatement select(*transaction_, sql);
  select.Execute();
  while (select.Fetch()) {
    TRow row;
    row.reserve(columns_.size());
    for (int i = 0; i < select.FieldCount(); ++i) row.push_back(select.Field(i));
    rows.push_back(std::move(row));
  }
  rows_ = std::move(rows);
  open_ = true;
  Rebuild(keep);
}

// Rebuild with no key leaves no rows and a current of -1, and it still fires both callbacks so the
// frame empties.
void TDataSetTable::Close() {
  rows_.clear();
  open_ = false;
  Rebuild(std::nullopt);
}

// The row is clamped into the shown range. With 5 rows, 9 becomes 4 and -3 becomes 0; with no rows
// the current is -1. The callback fires only when the position really changes.
void TDataSetTable::SetCurrent(int row) {
  const int wanted = shown_.empty() ? -1 : std::clamp(row, 0, RowCount() - 1);
  if (wanted == current_) return;
  current_ = wanted;
  if (onCurrentChanged) onCurrentChanged();
}

std::optional<db::TValue> TDataSetTable::CurrentKey() const {
  if (current_ < 0) return std::nullopt;
  // The key comes from the shown row at current_, so it follows the filter and the sort.
  return Row(current_)[keyIndex_];
}

// This is a linear search over the shown rows only, so a row hidden by the filter is not found and
// the current record stays where it was.
bool TDataSetTable::Locate(const db::TValue& key) {
  for (int i = 0; i < RowCount(); ++i) {
    if (SameValue(Row(i)[keyIndex_], key)) {
      SetCurrent(i);
      return true;
    }
  }
  return false;
}

// All rows read are searched, filtered out or not, so the uniqueness check in CheckKey does not
// depend on what is shown.
bool TDataSetTable::HasKey(const db::TValue& key) const {
  return std::any_of(rows_.begin(), rows_.end(),
                     [&](const TRow& row) { return SameValue(row[keyIndex_], key); });
}

void TDataSetTable::SetFilter(std::function<bool(const TRow&)> filter) {
  filter_ = std::move(filter);
  Rebuild(CurrentKey());
}

void TDataSetTable::SortBy(int column, bool ascending) {
  sortColumn_ = column;
  sortAscending_ = ascending;
  Rebuild(CurrentKey());
}

// The stable sort keeps the table's order among equal values, and a column out of range keeps the
// table's order. The current record first keeps its old position, clamped. If the kept key is
// still shown, its row wins. Example: current 7 of 10, the filter leaves 3 rows, the key is gone,
// so current becomes 2. Both callbacks fire even when nothing moved.
void TDataSetTable::Rebuild(const std::optional<db::TValue>& keepKey) {
  const int previous = current_;
  shown_.clear();
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (!filter_ || filter_(rows_[i])) shown_.push_back(static_cast<int>(i));
  }
  if (sortColumn_ >= 0 && sortColumn_ < static_cast<int>(columns_.size())) {
    std::stable_sort(shown_.begin(), shown_.end(), [this](int a, int b) {
      const int order = Compare(rows_[a][sortColumn_], rows_[b][sortColumn_]);
      // Descending reverses Compare, so nulls come last.
      return sortAscending_ ? order < 0 : order > 0;
    });
  }
  current_ = shown_.empty() ? -1 : std::clamp(previous < 0 ? 0 : previous, 0, RowCount() - 1);
  if (keepKey) {
    for (int i = 0; i < RowCount(); ++i) {
      if (SameValue(Row(i)[keyIndex_], *keepKey)) {
        current_ = i;
        break;
      }
    }
  }
  if (onReset) onReset();
  if (onCurrentChanged) onCurrentChanged();
}

// ---- TDataSetEditor ----

TDataSetEditor::TDataSetEditor(TDataSetTable& table, runtime::TOperatorMessages& messages,
                               runtime::IOperatorQuestions& questions)
    : messages_(messages), questions_(questions), table_(table) {}

// Every column is checked before anything is stored, so a throw leaves the earlier fields.
// keyField is not checked here; CheckKey's at() throws if it is out of range.
void TDataSetEditor::Setup(std::vector<TFieldInfo> fields, int keyField) {
  for (const TFieldInfo& field : fields) {
    if (table_.ColumnIndex(field.column) < 0) {
      throw std::invalid_argument("edited column " + field.column + " is not read");
    }
  }
  fields_ = std::move(fields);
  keyField_ = keyField;
  SetStatus(BrowseCaption());
}

int TDataSetEditor::FieldIndex(std::string_view column) const {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].column == column) return static_cast<int>(i);
  }
  return -1;
}

std::string TDataSetEditor::CountCaption() const { return std::to_string(table_.RowCount()); }

void TDataSetEditor::SetStatus(std::string text) {
  status_ = std::move(text);
  if (onStateChanged) onStateChanged();
}

// Ignored while editing. Defaults are copied into the values after BeforeNew, so that hook can
// still change a default before it is used.
void TDataSetEditor::New() {
  if (IsEditing()) return;
  BeforeNew();
  isNew_ = true;
  original_.clear();
  originalKey_ = {};
  for (TFieldInfo& field : fields_) field.value = field.defaultValue;
  refusedField_ = -1;
  state_ = TState::kEdit;
  SetStatus(NewCaption());
  AfterNew();
}

// Needs a current record. The row is kept whole in original_, because Post compares against it to
// find changed columns and to detect changes made by other users.
void TDataSetEditor::Edit() {
  if (IsEditing() || !table_.CurrentRow()) return;
  BeforeEdit();
  isNew_ = false;
  original_ = *table_.CurrentRow();
  originalKey_ = original_[table_.KeyIndex()];
  for (TFieldInfo& field : fields_) field.value = original_[table_.ColumnIndex(field.column)];
  refusedField_ = -1;
  state_ = TState::kEdit;
  SetStatus(EditCaption());
  AfterEdit();
}

// An edit that keeps its key passes without a query. Otherwise the loaded rows are searched first
// and then the database is counted. A failed count is reported and refused with the focus on the
// key.
TValidation TDataSetEditor::CheckKey() {
  const db::TValue& key = fields_.at(keyField_).value;
  if (!isNew_ && SameValue(key, originalKey_)) return TValidation::Pass();
  bool exists = table_.HasKey(key);
  if (!exists) {
    // Another user may have added it since the table was read.
    try {
      db::TStatement count(table_.Transaction(), "select count(*) from " + table_.Table() +
                                                     " where " + Quoted(fields_[keyField_].column) +
                                                     " = :KEY");
      count.Set("KEY", key);
      count.Execute();
      exists = count.Fetch() && db::AsInteger(count.Field(0)).value_or(0) > 0;
      count.Close();
    } catch (const std::exception& error) {
      ReportDatabaseError(error.what());
      return TValidation::Refuse(keyField_);
    }
  }
  if (!exists) return TValidation::Pass();
  questions_.Error(DuplicateKeyMessage());
  return TValidation::Refuse(keyField_);
}

TValidation TDataSetEditor::Validate() { return CheckKey(); }

// In this order: the hook, then Validate, then Post. A refusal or a failed Post leaves the editor
// in edit with the typed values. The key is copied for Locate after Reopen. A failed Reopen is
// only reported, and the result is still true because the commit has already happened.
bool TDataSetEditor::Confirm() {
  if (!IsEditing()) return false;
  BeforeConfirm();
  const TValidation validation = Validate();
  if (!validation.ok) {
    refusedField_ = validation.focusField;
    AfterConfirm(false);
    return false;
  }
  try {
    Post();
  } catch (const std::exception& error) {
    ReportDatabaseError(error.what());
    RollbackAndRestart();
    refusedField_ = -1;
    AfterConfirm(false);
    return false;
  }
  const db::TValue savedKey = fields_[keyField_].value;
  LeaveEdit();
  try {
    table_.Reopen();
  } catch (const std::exception& error) {
    ReportDatabaseError(error.what());
  }
  table_.Locate(savedKey);
  AfterConfirm(true);
  return true;
}

// New records insert every field with the parameters :V0..:Vn. CommitRetaining keeps the
// transaction open after the commit; if anything throws, the commit is skipped and Confirm rolls
// back.
void TDataSetEditor::Post() {
  db::TTransaction& transaction = table_.Transaction();
  transaction.Start();
  if (isNew_) {
    std::string columns, values;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      columns += (i ? ", " : "") + Quoted(fields_[i].column);
      values += (i ? ", :V" : ":V") + std::to_string(i);
    }
    db::TStatement insert(transaction,
                          "insert into " + table_.Table() + " (" + columns + ") values (" + values + ")");
    for (std::size_t i = 0; i < fields_.size(); ++i) insert.Set("V" + std::to_string(i), fields_[i].value);
    insert.Execute();
  } else {
    // Only the columns the user changed are written, and only while they
    // still hold what the user saw: a charge to money left or another user's
    // rename meanwhile is never overwritten unseen.
    std::string sets, checks;
    std::vector<std::size_t> changed;
    // Example: fields CODE, NAME, MONEY_LEFT with only NAME changed gives: set "NAME" = :V1 where
    // "CODE" = :OLD_KEY and "NAME" is not distinct from :O1. "Is not distinct from" also matches
    // when both sides are null.
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      const db::TValue& before = original_[table_.ColumnIndex(fields_[i].column)];
      if (SameValue(fields_[i].value, before)) continue;
      changed.push_back(i);
      const std::string n = std::to_string(i);
      sets += (sets.empty() ? "" : ", ") + Quoted(fields_[i].column) + " = :V" + n;
      checks += " and " + Quoted(fields_[i].column) + " is not distinct from :O" + n;
    }
    const std::string key = Quoted(table_.Columns()[table_.KeyIndex()]);
    // With nothing changed, no update is sent; only the existence of the record is checked.
    if (changed.empty()) {
      // Nothing to write; the record must still exist.
      db::TStatement exists(transaction, "select count(*) from " + table_.Table() + " where " + key + " = :OLD_KEY");
      exists.Set("OLD_KEY", originalKey_);
      exists.Execute();
      const bool found = exists.Fetch() && db::AsInteger(exists.Field(0)).value_or(0) > 0;
      exists.Close();
      if (!found) throw db::TDbError(std::string(kRecordChangedText));
    } else {
      db::TStatement update(transaction, "update " + table_.Table() + " set " + sets + " where " + key +
                                             " = :OLD_KEY" + checks);
      update.Set("OLD_KEY", originalKey_);
      for (std::size_t i : changed) {
        update.Set("V" + std::to_string(i), fields_[i].value);
        update.Set("O" + std::to_string(i), original_[table_.ColumnIndex(fields_[i].column)]);
      }
      update.Execute();
      // Zero rows means the key is gone or a changed column no longer holds its old value.
      if (update.RowsAffected() != 1) throw db::TDbError(std::string(kRecordChangedText));
    }
  }
  transaction.CommitRetaining();
}

// For an edit, the table moves back to the original key if the current record has moved meanwhile.
// A new record has nothing to restore. The field values are left as they were.
void TDataSetEditor::Cancel() {
  if (!IsEditing()) return;
  BeforeCancel();
  if (!isNew_) {
    const std::optional<db::TValue> key = table_.CurrentKey();
    if (!key || !SameValue(*key, originalKey_)) table_.Locate(originalKey_);
  }
  LeaveEdit();
  AfterCancel();
}

void TDataSetEditor::LeaveEdit() {
  state_ = TState::kBrowse;
  refusedField_ = -1;
  SetStatus(BrowseCaption());
}

// Not allowed while editing or without a current row. The key is copied before Refresh replaces
// the rows. A failed Refresh is reported, but the deletion still returns true.
bool TDataSetEditor::Delete() {
  if (IsEditing() || !table_.CurrentRow()) return false;
  if (!CanDelete()) return false;
  const db::TValue key = *table_.CurrentKey();
  try {
    table_.Transaction().Start();
    DeleteRecord(key);
    table_.Transaction().CommitRetaining();
  } catch (const std::exception& error) {
    ReportDatabaseError(error.what());
    RollbackAndRestart();
    return false;
  }
  Refresh();
  AfterDelete();
  return true;
}

void TDataSetEditor::DeleteRecord(const db::TValue& key) {
  db::TStatement erase(table_.Transaction(), "delete from " + table_.Table() + " where " +
                                                 Quoted(table_.Columns()[table_.KeyIndex()]) + " = :KEY");
  erase.Set("KEY", key);
  erase.Execute();
}

bool TDataSetEditor::Refresh() {
  try {
    table_.Reopen();
    return true;
  } catch (const std::exception& error) {
    ReportDatabaseError(error.what());
    return false;
  }
}

// The prefixed message goes to both the live log and an error box.
void TDataSetEditor::ReportDatabaseError(std::string_view text) {
  const std::string message = std::string(kDatabaseErrorText) + std::string(text);
  messages_.LiveLog(message);
  questions_.Error(message);
}

// Rollback runs only on an active transaction, and Start follows so later statements have one. A
// failure here is only logged, not shown to the operator again.
void TDataSetEditor::RollbackAndRestart() {
  try {
    db::TTransaction& transaction = table_.Transaction();
    if (transaction.IsActive()) transaction.Rollback();
    transaction.Start();
  } catch (const std::exception& error) {
    messages_.LiveLog(std::string(kDatabaseErrorText) + error.what());
  }
}

}  // namespace reports
