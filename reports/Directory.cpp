/*
 * Supplies the extension and PIN-code directories and their groups. It gives per-kind texts and
 * column lists, builds the tables, and converts stored values to and from the texts and slider
 * positions the windows show. It also defines two editors built on TDataSetEditor.
 * TExtsCodesEditor adds filtering by group or search, administrator checks on money and reset
 * dates before the key check, a call-count check before deletion, and moving records between
 * groups. TGroupsEditor passes one snapshot transaction from its call check in CanDelete to the
 * cascading deletion in DeleteRecord through deletion_.
 */
#include "reports/Directory.h"

#include <cctype>

#include <charconv>
#include <cstdlib>
#include <cmath>
#include <exception>
#include <utility>

#include "common/Clock.h"
#include "runtime/OperatorMessages.h"
#include "runtime/OperatorQuestions.h"

namespace reports {

namespace {

// Names and texts for the extension directory. The "%s" in the delete texts is filled by FormatOne
// with the record's name.
constexpr TDirectoryTexts kExtensionTexts{
    "EXTENSION",
    "EXT_CODE",
    "CODE",
    "Extensions",
    "New extension",
    "Edit extension",
    "Extension number already registered.",
    "Delete extension \"%s\"?",
    "Cannot delete extension \"%s\"\r\nbecause calls have been made from it.",
    "<New extension>",
    "Loading extensions...",
};

// The same set for PIN codes. Calls refer to them through the PIN_CODE column of CALL.
constexpr TDirectoryTexts kPinCodeTexts{
    "PIN_CODE",
    "PIN_CODE",
    "NAME",
    "PIN codes",
    "New personal code",
    "Edit code for",
    "Code is in use!",
    "Delete code record for %s?",
    "Cannot delete the code for \"%s\"\r\nbecause calls have been made with it.",
    "<John Smith>",
    "Loading codes...",
};

// One second as a fraction of a day, matching the day-based time values returned by common::Now.
constexpr double kSecond = 1.0 / 86400.0;

// A null or non-numeric value counts as 0.
double Number(const db::TValue& value) { return db::AsDouble(value).value_or(0); }

// Only spaces and tabs are trimmed; other whitespace stays.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

const TDirectoryTexts& DirectoryTexts(TDirectoryKind kind) {
  return kind == TDirectoryKind::kExtensions ? kExtensionTexts : kPinCodeTexts;
}

// Without administrator level, only the three columns CODE, NAME and GROUP_NAME are read. At that
// level, four money columns are added, plus OLDCOR and COR for PIN codes.
std::vector<std::string> DirectoryColumns(TDirectoryKind kind, int accessLevel) {
  std::vector<std::string> columns{"CODE", "NAME", "GROUP_NAME"};
  if (accessLevel >= kAdministrator) {
    for (const char* column : {"MONEY_LEFT", "MONEY_LIMIT", "RESET_INTERVAL", "LAST_RESET"}) {
      columns.emplace_back(column);
    }
    if (kind == TDirectoryKind::kPinCodes) {
      columns.emplace_back("OLDCOR");
      columns.emplace_back("COR");
    }
  }
  return columns;
}

std::string AmountText(double amount) { return db::AsString(db::TValue(amount)); }

// Both a comma and a dot are accepted as the decimal mark: " 12,5 " reads as 12.5. Empty text,
// trailing characters or an infinite result give 0.
double ReadAmount(std::string_view text) {
  std::string plain(Trim(text));
  for (char& c : plain) {
    if (c == ',') c = '.';
  }
  double value = 0;
  const char* end = plain.data() + plain.size();
  const auto parsed = std::from_chars(plain.data(), end, value);
  return parsed.ec == std::errc() && parsed.ptr == end && !plain.empty() && std::isfinite(value) ? value
                                                                                                 : 0;
}

std::string LimitText(double moneyLimit, double resetIntervalDays) {
  // A zero limit means the money is unmanaged. Otherwise the interval in days becomes whole
  // seconds, e.g. 7 days gives 604800.
  if (moneyLimit == 0) return "Unmanaged";
  return AmountText(moneyLimit) + " / " + TimeSpanText(std::llround(resetIntervalDays * 86400));
}

// Null shows as empty and -1 shows as "?"; any other value shows as its text.
std::string CorText(const db::TValue& value) {
  if (db::IsNull(value)) return {};
  const std::optional<std::int64_t> cor = db::AsInteger(value);
  if (cor && *cor == -1) return "?";
  return db::AsString(value);
}

// Maps a slider position to seconds, with growing steps: 1 s up to 10, 5 s to 20 (60 s), 30 s to
// 28 (5 min), 1 min to 38 (15 min), 5 min to 47 (1 h), 30 min to 57 (6 h), and whole hours beyond.
// Examples: 15 gives 35 s, 40 gives 25 min, 60 gives 9 h. Negative positions mirror the positive
// ones.
double TimeSpanSeconds(int position) {
  const long long b = std::llabs(static_cast<long long>(position));
  long long seconds = 0;
  if (b <= 10) seconds = b;
  else if (b <= 20) seconds = 5 * b - 40;
  else if (b <= 28) seconds = 30 * b - 540;
  else if (b <= 38) seconds = (b - 23) * 60;
  else if (b <= 47) seconds = (5 * b - 175) * 60;
  else if (b <= 57) seconds = (30 * b - 1350) * 60;
  else seconds = (b - 51) * 3600;
  return static_cast<double>(position < 0 ? -seconds : seconds);
}

// The inverse of TimeSpanSeconds. Integer division puts a value between steps on the lower
// position: 35 s gives 15, while 37 s also gives 15. Above 5 min the value is rounded to minutes
// first, and above 6 h to hours. The result is capped at 32767.
int TimeSpanPosition(double seconds) {
  const long long s = std::llround(std::fabs(seconds));
  long long position = 0;
  if (s <= 10) position = s;
  else if (s <= 60) position = (s + 40) / 5;
  else if (s <= 300) position = (s + 540) / 30;
  else {
    const long long m = std::llround(std::fabs(seconds) / 60);
    if (m <= 15) position = m + 23;
    else if (m <= 60) position = (m + 175) / 5;
    else if (m <= 360) position = (m + 1350) / 30;
    else position = std::llround(std::fabs(seconds) / 3600) + 51;
  }
  if (position > 32767) position = 32767;
  return static_cast<int>(seconds < 0 ? -position : position);
}

// Units are searched in the order d, h, m, s, each search starting after the previous unit found.
// For example, "2d, 3h" gives 172800 + 10800 = 183600. A unit given out of that order leaves its
// amount unparsable, and that amount counts as 0. Text with no unit letter gives nullopt.
std::optional<long long> ReadTimeSpanText(std::string_view text) {
  const std::pair<char, long long> units[] = {{'d', 86400}, {'h', 3600}, {'m', 60}, {'s', 1}};
  std::string_view rest = text;
  long long total = 0;
  bool found = false;
  for (const auto& [letter, length] : units) {
    const std::size_t at = rest.find(letter);
    if (at == std::string_view::npos) continue;
    std::string_view amountText = Trim(rest.substr(0, at));
    if (found && !amountText.empty() && amountText.front() == ',') amountText = Trim(amountText.substr(1));
    long long amount = 0;
    const char* end = amountText.data() + amountText.size();
    const auto parsed = std::from_chars(amountText.data(), end, amount);
    if (parsed.ec != std::errc() || parsed.ptr != end) amount = 0;
    total += amount * length;
    rest.remove_prefix(at + 1);
    found = true;
  }
  if (!found) return std::nullopt;
  return total;
}

// Only the first "%s" is replaced; a format without one is returned unchanged.
std::string FormatOne(std::string_view format, std::string_view value) {
  std::string text(format);
  const std::size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

// The table is keyed by CODE. The columns depend on the access level, as in DirectoryColumns.
std::unique_ptr<TDataSetTable> MakeDirectoryTable(db::TTransaction& transaction,
                                                  TDirectoryKind kind, int accessLevel) {
  const TDirectoryTexts& texts = DirectoryTexts(kind);
  return std::make_unique<TDataSetTable>(transaction, std::string(texts.table),
                                         DirectoryColumns(kind, accessLevel), "CODE",
                                         std::string(texts.orderBy));
}

std::unique_ptr<TDataSetTable> MakeGroupsTable(db::TTransaction& transaction) {
  return std::make_unique<TDataSetTable>(transaction, "GROUPS", std::vector<std::string>{"NAME"},
                                         "NAME", "NAME");
}

// ---- TExtsCodesEditor ----

TExtsCodesEditor::TExtsCodesEditor(TDataSetTable& table, TDirectoryKind kind, int accessLevel,
                                   runtime::TOperatorMessages& messages,
                                   runtime::IOperatorQuestions& questions,
                                   TScheduleLimitCheck scheduleLimitCheck)
    : TDataSetEditor(table, messages, questions),
      kind_(kind),
      accessLevel_(accessLevel),
      scheduleLimitCheck_(std::move(scheduleLimitCheck)) {
  const TDirectoryTexts& texts = DirectoryTexts(kind);
  // CODE is the key field at index 0. GROUP_NAME has no control, so its value is the default that
  // BeforeNew sets from the selected group. Setup throws if the table does not read the
  // administrator columns, so the table has to be built with a level that reads them.
  std::vector<TFieldInfo> fields{{"CODE", {}, std::string("1"), true},
                                 {"NAME", {}, std::string(texts.defaultName), true}};
  if (IsAdministrator()) {
    fields.push_back({"MONEY_LEFT", {}, 10.0, true});
    fields.push_back({"MONEY_LIMIT", {}, 10.0, true});
    fields.push_back({"RESET_INTERVAL", {}, 7.0, true});
    fields.push_back({"LAST_RESET", {}, {}, true});
  }
  fields.push_back({"GROUP_NAME", {}, {}, false});
  Setup(std::move(fields), 0);
}

void TExtsCodesEditor::SetSelectedGroup(std::optional<std::string> group) {
  selectedGroup_ = std::move(group);
  ApplyFilter();
}

void TExtsCodesEditor::SetShowAll(bool showAll) {
  showAll_ = showAll;
  ApplyFilter();
}

// The group filter applies only when not showing all, with a group selected, outside editing and
// without a search.
bool TExtsCodesEditor::Filtered() const { return !showAll_ && selectedGroup_ && !IsEditing() && search_.empty(); }

// Leading and trailing whitespace is removed, so a search of blanks clears the search.
void TExtsCodesEditor::SetSearch(std::string text) {
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!text.empty() && blank(static_cast<unsigned char>(text.back()))) text.pop_back();
  while (!text.empty() && blank(static_cast<unsigned char>(text.front()))) text.erase(0, 1);
  search_ = std::move(text);
  ApplyFilter();
}

// A search takes precedence: it matches a case-insensitive substring of CODE or NAME across all
// groups. While editing, neither branch applies and every row is shown. SetFilter keeps the
// current record by its key. The caption is refreshed only in browse state.
void TExtsCodesEditor::ApplyFilter() {
  const int group = Table().ColumnIndex("GROUP_NAME");
  if (!search_.empty() && !IsEditing()) {
    auto lower = [](std::string text) {
      for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return text;
    };
    const int code = Table().ColumnIndex("CODE");
    const int name = Table().ColumnIndex("NAME");
    const std::string wanted = lower(search_);
    Table().SetFilter([code, name, wanted, lower](const TRow& row) {
      for (int column : {code, name}) {
        if (column >= 0 && lower(db::AsString(row[static_cast<std::size_t>(column)])).find(wanted) != std::string::npos) {
          return true;
        }
      }
      return false;
    });
  } else if (Filtered()) {
    const std::string name = *selectedGroup_;
    Table().SetFilter([group, name](const TRow& row) { return db::AsString(row[group]) == name; });
  } else {
    Table().SetFilter({});
  }
  if (!IsEditing()) SetStatus(BrowseCaption());
}

// The group appears in the caption only when the group filter is active.
std::string TExtsCodesEditor::BrowseCaption() const {
  std::string caption(DirectoryTexts(kind_).browse);
  if (Filtered()) caption += " in group " + *selectedGroup_;
  return caption;
}

std::string TExtsCodesEditor::NewCaption() const { return std::string(DirectoryTexts(kind_).newCaption); }

std::string TExtsCodesEditor::EditCaption() const {
  const int name = NameField();
  return std::string(DirectoryTexts(kind_).editCaption) + " " +
         (name >= 0 ? db::AsString(Fields()[name].value) : std::string());
}

std::string TExtsCodesEditor::DuplicateKeyMessage() const {
  return std::string(DirectoryTexts(kind_).duplicateKey);
}

std::string TExtsCodesEditor::CountCaption() const {
  return std::to_string(Table().RowCount()) + " " + std::string(DirectoryTexts(kind_).browse);
}

std::string TExtsCodesEditor::RecordName() const {
  const TRow* row = Table().CurrentRow();
  return row ? db::AsString((*row)[Table().ColumnIndex("NAME")]) : std::string();
}

// The last reset defaults to the moment the new record starts. The group defaults to the selected
// one, or to an empty value when no group is selected.
void TExtsCodesEditor::BeforeNew() {
  std::vector<TFieldInfo>& fields = Fields();
  if (LastResetField() >= 0) fields[LastResetField()].defaultValue = common::Now();
  fields[GroupField()].defaultValue = selectedGroup_ ? db::TValue(*selectedGroup_) : db::TValue();
}

// Example: money left 15 with a limit of 10; OK lowers it to 10 and Cancel refuses with the focus
// on money left. The last reset must lie between now minus the interval (in days) and now. A reset
// 10 days ago with a 7-day interval becomes now - 7, and a future one becomes now. A null counts
// as 0, so it is corrected as well.
TValidation TExtsCodesEditor::Validate() {
  std::vector<TFieldInfo>& fields = Fields();
  if (IsAdministrator()) {
    const double limit = Number(fields[MoneyLimitField()].value);
    if (Number(fields[MoneyLeftField()].value) > limit) {
      if (!questions_.OkCancel("More money left than its limit.\r\nValue will be decreased to money limit!",
                               true)) {
        return TValidation::Refuse(MoneyLeftField());
      }
      fields[MoneyLeftField()].value = limit;
    }
    const double now = common::Now();
    const double interval = Number(fields[ResetIntervalField()].value);
    const double last = Number(fields[LastResetField()].value);
    if (last < now - interval || last > now) {
      if (!questions_.OkCancel("Inconsistent value for \"last reset\".\r\nIt will be corrected to closest valid.",
                               true)) {
        return TValidation::Refuse(LastResetField());
      }
      fields[LastResetField()].value = last > now ? now : now - interval;
    }
  }
  return CheckKey();
}

// It also runs after a refused save, so the filter left off during editing is restored either way.
void TExtsCodesEditor::AfterConfirm(bool saved) {
  ApplyFilter();
  // Changed limits and money take effect at once.
  if (saved && scheduleLimitCheck_) scheduleLimitCheck_(common::Now() + kSecond);
}

// The operator confirms first. Calls are then counted in a separate read-only, read-committed
// transaction on the same database, and any call refuses the deletion with a warning. A failed
// count is reported and refuses too.
bool TExtsCodesEditor::CanDelete() {
  const TRow* row = Table().CurrentRow();
  if (!row) return false;
  const std::string name = RecordName();
  const TDirectoryTexts& texts = DirectoryTexts(kind_);
  if (!questions_.YesNo(FormatOne(texts.deleteQuestion, name), false)) return false;
  try {
    db::TTransactionParams readOnly = db::kReadCommitted;
    readOnly.readOnly = true;
    db::TTransaction transaction(Table().Transaction().Database(), readOnly);
    db::TStatement count(transaction, "select count(*) from CALL where " +
                                          std::string(texts.callsColumn) + " = :CODE");
    count.Set("CODE", (*row)[Table().KeyIndex()]);
    count.Execute();
    const std::int64_t calls = count.Fetch() ? db::AsInteger(count.Field(0)).value_or(0) : 0;
    count.Close();
    transaction.Commit();
    if (calls > 0) {
      questions_.Warning(FormatOne(texts.deleteRefusal, name));
      return false;
    }
  } catch (const std::exception& error) {
    ReportDatabaseError(error.what());
    return false;
  }
  return true;
}

// Only an administrator can move records, and only outside editing. A failure is reported, and the
// table's transaction is rolled back and started again, as the base editor does after a failed
// save.
bool TExtsCodesEditor::MoveToGroup(const std::string& code, const std::string& group) {
  if (!IsAdministrator() || IsEditing()) return false;
  db::TTransaction& transaction = Table().Transaction();
  try {
    transaction.Start();
    db::TStatement move(transaction, "update " + std::string(DirectoryTexts(kind_).table) +
                                         " set GROUP_NAME = :GROUP_NAME where CODE = :CODE");
    move.Set("GROUP_NAME", group);
    move.Set("CODE", code);
    move.Execute();
    transaction.CommitRetaining();
  } catch (const std::exception& error) {
    ReportDatabaseError(error.what());
    try {
      if (transaction.IsActive()) transaction.Rollback();
      transaction.Start();
    } catch (const std::exception& again) {
      messages_.LiveLog(std::string(kDatabaseErrorText) + again.what());
    }
    return false;
  }
  Refresh();
  ApplyFilter();
  return true;
}

// ---- TGroupsEditor ----

TGroupsEditor::TGroupsEditor(TDataSetTable& table, runtime::TOperatorMessages& messages,
                             runtime::IOperatorQuestions& questions)
    : TDataSetEditor(table, messages, questions) {
  // A single NAME field, which is also the key.
  Setup({{"NAME", {}, std::string("<New group>"), true}}, 0);
}

std::string TGroupsEditor::CountCaption() const {
  return std::to_string(Table().RowCount()) + " Groups";
}

std::optional<std::string> TGroupsEditor::CurrentGroup() const {
  const std::optional<db::TValue> key = Table().CurrentKey();
  if (!key) return std::nullopt;
  return db::AsString(*key);
}

// After confirmation, calls of the group's extensions and codes are counted in a new snapshot
// transaction. When there are none, that transaction is kept in deletion_, so DeleteRecord deletes
// in the same snapshot in which the check found no calls.
bool TGroupsEditor::CanDelete() {
  const std::optional<std::string> group = CurrentGroup();
  if (!group) return false;
  if (!questions_.YesNo(FormatOne("Delete group \"%s\"\r\nAND ALL ITS EXTENSIONS AND CODE RECORDS?", *group),
                        false)) {
    return false;
  }
  try {
    auto transaction = std::make_unique<db::TTransaction>(Table().Transaction().Database(), db::kSnapshot);
    db::TStatement count(*transaction,
                         "select count(*)\nfrom CALL\nwhere (EXT_GROUP=:GROUP) or (PIN_GROUP=:GROUP)");
    count.Set("GROUP", *group);
    count.Execute();
    const std::int64_t calls = count.Fetch() ? db::AsInteger(count.Field(0)).value_or(0) : 0;
    count.Close();
    if (calls > 0) {
      transaction->Rollback();
      questions_.Warning(
          "Cannot delete group because calls have been made\r\nfrom extensions or with codes belonging to it.");
      return false;
    }
    deletion_ = std::move(transaction);
  } catch (const std::exception& error) {
    ReportDatabaseError(error.what());
    return false;
  }
  return true;
}

// Moving deletion_ into a local leaves it empty afterwards, whether or not the deletion succeeds.
// Without a prepared transaction, only the group row is deleted, through the base class.
// Extensions and codes go before the group itself.
void TGroupsEditor::DeleteRecord(const db::TValue& key) {
  // The codes and the group go in one transaction: a failure leaves all of them.
  const std::unique_ptr<db::TTransaction> transaction = std::move(deletion_);
  if (!transaction) {
    TDataSetEditor::DeleteRecord(key);
    return;
  }
  for (const char* sql : {"delete from EXTENSION\nwhere GROUP_NAME = :GROUP_NAME",
                          "delete from PIN_CODE\nwhere GROUP_NAME = :GROUP_NAME"}) {
    db::TStatement erase(*transaction, sql);
    erase.Set("GROUP_NAME", key);
    erase.Execute();
  }
  db::TStatement erase(*transaction, "delete from GROUPS where NAME = :NAME");
  erase.Set("NAME", key);
  erase.Execute();
  transaction->Commit();
}

// Only a saved group notifies listeners of the groups.
void TGroupsEditor::AfterConfirm(bool saved) {
  if (saved && onGroupsChanged) onGroupsChanged();
}

void TGroupsEditor::AfterDelete() {
  if (onGroupsChanged) onGroupsChanged();
}

}  // namespace reports
