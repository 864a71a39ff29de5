// The directory of extensions, PIN codes and groups as its windows edit it:
// the extension / PIN-code editor with its limits and group filter, the
// groups editor with its delete rule, and moving a code to another group.
// Windows wire widgets to these; tests drive them without a display.
//
// Failures: as TDataSetEditor (database errors are reported to the operator
// and the data stays as it was).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"
#include "reports/DataSetEditor.h"
#include "reports/Formats.h"  // TimeSpanText, shared with the calls report

namespace reports {

enum class TDirectoryKind { kExtensions, kPinCodes };

// Limit management's ScheduleLimitCheck: schedules the scheduler's
// "reset_limits" event at the given local date-time.
using TScheduleLimitCheck = std::function<void(common::TDateTime due)>;

inline constexpr int kAdministrator = 2;

struct TDirectoryTexts {
  std::string_view table;         // EXTENSION / PIN_CODE
  std::string_view callsColumn;   // the CALL column that refers to a code
  std::string_view orderBy;
  std::string_view browse;        // "Extensions"
  std::string_view newCaption;
  std::string_view editCaption;   // followed by " " + name
  std::string_view duplicateKey;
  std::string_view deleteQuestion;  // %s: the name
  std::string_view deleteRefusal;   // %s: the name
  std::string_view defaultName;
  std::string_view loading;       // progress text while the window opens
};
const TDirectoryTexts& DirectoryTexts(TDirectoryKind kind);

// Columns read for an access level: below the administrator level the
// money, limit and reset columns (and COR, OLDCOR) are not read at all.
std::vector<std::string> DirectoryColumns(TDirectoryKind kind, int accessLevel);

// "10 / 7d", or "Unmanaged" for a money limit of 0.
std::string LimitText(double moneyLimit, double resetIntervalDays);
// COR / OLDCOR display: empty when null, "?" when -1.
std::string CorText(const db::TValue& value);
// Amounts in shortest form with ".".
std::string AmountText(double amount);
// Reads an amount typed by the user ("." or ","); unreadable text counts as 0.
double ReadAmount(std::string_view text);

// The time-span scale of the stepped value editors and its text form
// ("1d,2h", "0s"). Positions 1..8811 run from 1 second to 365 days.
inline constexpr int kResetIntervalMinPosition = 1;
inline constexpr int kResetIntervalMaxPosition = 8811;
double TimeSpanSeconds(int position);
int TimeSpanPosition(double seconds);
// TimeSpanText: reports/Formats.h.
// Nothing when the text has none of the unit letters.
std::optional<long long> ReadTimeSpanText(std::string_view text);

// Replaces the first "%s" of format by value.
std::string FormatOne(std::string_view format, std::string_view value);

// The list of extensions or PIN codes of a directory window.
class TExtsCodesEditor final : public TDataSetEditor {
 public:
  TExtsCodesEditor(TDataSetTable& table, TDirectoryKind kind, int accessLevel,
                   runtime::TOperatorMessages& messages, runtime::IOperatorQuestions& questions,
                   TScheduleLimitCheck scheduleLimitCheck);

  TDirectoryKind Kind() const { return kind_; }
  bool IsAdministrator() const { return accessLevel_ >= kAdministrator; }

  // The group selected in the groups panel (none when there are no groups)
  // and the "Show all" switch drive the filter.
  void SetSelectedGroup(std::optional<std::string> group);
  const std::optional<std::string>& SelectedGroup() const { return selectedGroup_; }
  void SetShowAll(bool showAll);
  bool ShowAll() const { return showAll_; }
  // Filtered by group right now (the group column is hidden then).
  bool Filtered() const;
  // Shows only the codes whose number or name contains text (case ignored
  // for Latin letters), in every group; empty: the group filter again.
  void SetSearch(std::string text);
  const std::string& Search() const { return search_; }
  bool CanNew() const { return IsAdministrator() && selectedGroup_.has_value(); }

  // Sets GROUP_NAME of the code in this table to group and refreshes;
  // errors are reported, false.
  bool MoveToGroup(const std::string& code, const std::string& group);

  std::string BrowseCaption() const override;
  std::string NewCaption() const override;
  std::string EditCaption() const override;
  std::string DuplicateKeyMessage() const override;
  std::string CountCaption() const override;

  // Field indexes (-1 when the access level does not read the column).
  int CodeField() const { return FieldIndex("CODE"); }
  int NameField() const { return FieldIndex("NAME"); }
  int MoneyLeftField() const { return FieldIndex("MONEY_LEFT"); }
  int MoneyLimitField() const { return FieldIndex("MONEY_LIMIT"); }
  int ResetIntervalField() const { return FieldIndex("RESET_INTERVAL"); }
  int LastResetField() const { return FieldIndex("LAST_RESET"); }
  int GroupField() const { return FieldIndex("GROUP_NAME"); }

 protected:
  TValidation Validate() override;
  void BeforeNew() override;
  bool CanDelete() override;
  void AfterNew() override { ApplyFilter(); }
  void AfterEdit() override { ApplyFilter(); }
  void AfterConfirm(bool saved) override;
  void AfterCancel() override { ApplyFilter(); }
  void AfterDelete() override { ApplyFilter(); }

 private:
  void ApplyFilter();
  std::string RecordName() const;
  std::string search_;

  TDirectoryKind kind_;
  int accessLevel_;
  TScheduleLimitCheck scheduleLimitCheck_;
  std::optional<std::string> selectedGroup_;
  bool showAll_ = false;
};

// The groups panel of a directory window.
class TGroupsEditor final : public TDataSetEditor {
 public:
  TGroupsEditor(TDataSetTable& table, runtime::TOperatorMessages& messages,
                runtime::IOperatorQuestions& questions);

  std::string BrowseCaption() const override { return "Groups"; }
  std::string NewCaption() const override { return "New group"; }
  std::string EditCaption() const override { return "Edit group"; }
  std::string DuplicateKeyMessage() const override { return "Group already exists!"; }
  std::string CountCaption() const override;

  // The name of the current group, if any.
  std::optional<std::string> CurrentGroup() const;

  // Called after a group was added, renamed or deleted (the codes list
  // refreshes: a rename reaches its GROUP_NAME, a delete its rows).
  std::function<void()> onGroupsChanged;

 protected:
  bool CanDelete() override;
  void DeleteRecord(const db::TValue& key) override;
  void AfterConfirm(bool saved) override;
  void AfterDelete() override;

 private:
  // The group deletion's own transaction (server default: snapshot, waiting),
  // from the calls check to the commit of every deletion.
  std::unique_ptr<db::TTransaction> deletion_;
};

// Reads the table's columns for the access level.
std::unique_ptr<TDataSetTable> MakeDirectoryTable(db::TTransaction& transaction,
                                                  TDirectoryKind kind, int accessLevel);
std::unique_ptr<TDataSetTable> MakeGroupsTable(db::TTransaction& transaction);

}  // namespace reports
