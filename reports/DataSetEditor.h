// The editing cycle of one database table, as the dataset editing frame
// (reports/ui/FrameDataSetModifier) shows it: a fully fetched table with a
// current record, browse and edit states, posting with an optimistic check
// against other users, key uniqueness and the status text.
//
// Ownership: the window owns the transaction, the table and the editor; the
// editor borrows the table, the operator messages and the questions.
//
// Failures: database errors while saving or deleting are caught here,
// reported to the operator as "Database error with message:" + line break +
// the server's text (live log and an error box), the transaction is rolled
// back and the editor stays where it was (a record in edit stays in edit with
// the values typed). Opening and refreshing throw db::TDbError to the caller.
//
// Not thread-safe: the main thread uses it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/Database.h"

namespace runtime {
class TOperatorMessages;
class IOperatorQuestions;
}  // namespace runtime

namespace reports {

using TRow = std::vector<db::TValue>;

inline constexpr std::string_view kDatabaseErrorText = "Database error with message:\r\n";

// Reported when a save finds the record changed or deleted since it was read.
inline constexpr std::string_view kRecordChangedText =
    "The record has been changed or deleted by another user meanwhile.\r\n"
    "Cancel to see the stored values, then edit them again.";

// A table read in full through the window's transaction. Rows may be
// filtered (in memory) and sorted; the current record is one of the rows
// shown.
class TDataSetTable {
 public:
  // table, columns and orderBy are the program's own names (never operator
  // input); the key column must be one of the columns.
  TDataSetTable(db::TTransaction& transaction, std::string table,
                std::vector<std::string> columns, std::string keyColumn, std::string orderBy);

  // Close, open, fetch all; then the current record is the one with the key
  // it had before, else the nearest row. Throws db::TDbError.
  void Reopen();
  void Close();
  bool IsOpen() const { return open_; }

  const std::string& Table() const { return table_; }
  const std::vector<std::string>& Columns() const { return columns_; }
  int ColumnIndex(std::string_view column) const;  // -1 when not read
  int KeyIndex() const { return keyIndex_; }
  db::TTransaction& Transaction() const { return *transaction_; }

  // Rows shown (after the filter), in the current sort order.
  int RowCount() const { return static_cast<int>(shown_.size()); }
  const TRow& Row(int row) const { return rows_[shown_.at(row)]; }
  // -1 when there are no rows.
  int Current() const { return current_; }
  void SetCurrent(int row);
  const TRow* CurrentRow() const { return current_ >= 0 ? &Row(current_) : nullptr; }
  std::optional<db::TValue> CurrentKey() const;

  // Moves to the row shown with that key; false when none.
  bool Locate(const db::TValue& key);
  // Whether any row read (filtered or not) has that key.
  bool HasKey(const db::TValue& key) const;

  // Rows for which the filter is false are not shown; an empty filter shows all.
  void SetFilter(std::function<bool(const TRow&)> filter);
  // Sorts the rows shown by a column (nulls first); -1 restores the table's order.
  void SortBy(int column, bool ascending = true);

  // Called after the rows shown changed (reopened, filtered, sorted) and after
  // the current record moved.
  std::function<void()> onReset;
  std::function<void()> onCurrentChanged;

 private:
  void Rebuild(const std::optional<db::TValue>& keepKey);

  db::TTransaction* transaction_;
  std::string table_;
  std::vector<std::string> columns_;
  std::string orderBy_;
  int keyIndex_ = -1;
  bool open_ = false;
  std::vector<TRow> rows_;
  std::vector<int> shown_;
  int current_ = -1;
  std::function<bool(const TRow&)> filter_;
  int sortColumn_ = -1;
  bool sortAscending_ = true;
};

// One edited column: its table column, the value being edited, the default
// for new records, and whether an input control edits it. Columns without a
// control keep the value the editor gives them.
struct TFieldInfo {
  std::string column;
  db::TValue value;
  db::TValue defaultValue;
  bool hasControl = true;
};

// The outcome of a validation: refused ones name the field to focus.
struct TValidation {
  bool ok = true;
  int focusField = -1;
  static TValidation Pass() { return {}; }
  static TValidation Refuse(int field) { return {false, field}; }
};

class TDataSetEditor {
 public:
  enum class TState { kBrowse, kEdit };

  TDataSetEditor(TDataSetTable& table, runtime::TOperatorMessages& messages,
                 runtime::IOperatorQuestions& questions);
  virtual ~TDataSetEditor() = default;
  TDataSetEditor(const TDataSetEditor&) = delete;
  TDataSetEditor& operator=(const TDataSetEditor&) = delete;

  // Binds the edited columns; keyField indexes fields. Every field's column
  // must be read by the table.
  void Setup(std::vector<TFieldInfo> fields, int keyField);

  TDataSetTable& Table() const { return table_; }
  std::vector<TFieldInfo>& Fields() { return fields_; }
  const std::vector<TFieldInfo>& Fields() const { return fields_; }
  int FieldIndex(std::string_view column) const;
  int KeyField() const { return keyField_; }
  TState State() const { return state_; }
  bool IsEditing() const { return state_ == TState::kEdit; }
  bool IsNew() const { return isNew_; }
  // The key the edited record had when editing began (null for a new one).
  const db::TValue& OriginalKey() const { return originalKey_; }
  // The status text: BrowseCaption, NewCaption or EditCaption.
  const std::string& Status() const { return status_; }
  bool HasRecords() const { return table_.RowCount() > 0; }

  // The cycle. The frame writes the values into its controls after New and
  // Edit, and reads them back before Confirm.
  void New();
  void Edit();
  // True when the record was saved (the editor is back in browse state);
  // false when validation refused or the database failed (still in edit).
  bool Confirm();
  void Cancel();
  // True when the record was deleted.
  bool Delete();
  // Reopens keeping the current record; a failure is reported and false.
  bool Refresh();

  // After a refused Confirm: the field whose control should get the focus.
  int RefusedField() const { return refusedField_; }

  // Called whenever the state or the status text changes.
  std::function<void()> onStateChanged;

  // Texts and hooks for descendants.
  virtual std::string BrowseCaption() const { return {}; }
  virtual std::string NewCaption() const { return {}; }
  virtual std::string EditCaption() const { return {}; }
  virtual std::string DuplicateKeyMessage() const { return {}; }
  virtual std::string CountCaption() const;

 protected:
  virtual TValidation Validate();
  virtual void BeforeNew() {}
  virtual void BeforeEdit() {}
  virtual void BeforeConfirm() {}
  virtual void BeforeCancel() {}
  virtual bool CanDelete() { return true; }
  virtual void AfterNew() {}
  virtual void AfterEdit() {}
  virtual void AfterConfirm(bool /*saved*/) {}
  virtual void AfterCancel() {}
  virtual void AfterDelete() {}
  // Deletes the current record in the table's transaction; a descendant that
  // deletes more rows with it overrides. Throws db::TDbError.
  virtual void DeleteRecord(const db::TValue& key);

  // The key uniqueness check alone: refuses with DuplicateKeyMessage.
  TValidation CheckKey();
  // Reports a database failure in the system's words.
  void ReportDatabaseError(std::string_view text);
  void SetStatus(std::string text);

  runtime::TOperatorMessages& messages_;
  runtime::IOperatorQuestions& questions_;

 private:
  void Post();
  void LeaveEdit();
  void RollbackAndRestart();

  TDataSetTable& table_;
  std::vector<TFieldInfo> fields_;
  TRow original_;  // the record as read when editing began
  db::TValue originalKey_;
  int keyField_ = 0;
  TState state_ = TState::kBrowse;
  bool isNew_ = false;
  std::string status_;
  int refusedField_ = -1;
};

// True when both values are null, or equal as texts / numbers.
bool SameValue(const db::TValue& a, const db::TValue& b);

}  // namespace reports
