// The archiver panel TFrameArchiverSetup that the calls report embeds in its
// "Advanced archiver" mode: it shows what the report's filters select and
// archives exactly those calls through the archives module.
//
// The panel reads the report's own filter objects, so the archive's
// statements get the very conditions the report's query got. The conditions
// that use temporary selection tables fill them on the connection the
// archives module works on (those tables hold rows per connection).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <QWidget>

#include "archive/ADM.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

namespace reports {
class ITempTables;
struct TCallsReportFilters;
}  // namespace reports
namespace runtime {
class IOperatorQuestions;
}

namespace archive {

// The Describe text of an archive's filter from its stored state string;
// index in header order (extensions .. pulses).
std::string DescribeFilterState(int index, std::string_view state);

// The nine filter pairs of a report's filters in header order: a filter that
// restricts nothing gives two empty texts (no filter). Conditions that need a
// temporary table fill it through tables. Database errors propagate.
TArchiveFilters ArchiveFiltersOf(const reports::TCallsReportFilters& filters, reports::ITempTables* tables);

// What the panel needs and does not own; all must outlive it.
struct TArchiverLinks {
  TADM& adm;
  reports::TCallsReportFilters& filters;
  db::TDatabase& database;  // the connection of the archives module
  runtime::IOperatorQuestions& questions;
  std::function<bool()> isReporter;  // the program role
  std::string dateTimePattern;       // the report's date-time format (empty: the default one)
};

class TFrameArchiverSetup final : public QWidget {
  Q_OBJECT

 public:
  explicit TFrameArchiverSetup(TArchiverLinks links, QWidget* parent = nullptr);

  // "Create archive...": runs the create request when set (the report
  // refreshes first and then calls CreateArchive), else CreateArchive.
  QAction* CreateAction() const { return aCreateArchive_; }
  void SetCreateRequest(std::function<void()> request) { createRequest_ = std::move(request); }
  // The report allows creating (not busy, a refresh is possible).
  void SetCanCreate(bool can);

  // Shows the Describe texts of the filters as they are now.
  void UpdateDescriptions();
  // Starts an archive of the report's interval and filters (not silent);
  // clears the comment when it started. Returns whether it started.
  bool CreateArchive();

 private:
  void UpdateActions();

  TArchiverLinks links_;
  QLineEdit* descriptions_[10] = {};
  QLabel* warning_ = nullptr;
  QLineEdit* comment_ = nullptr;
  QPushButton* create_ = nullptr;
  QAction* aCreateArchive_ = nullptr;
  std::function<void()> createRequest_;
  bool canCreate_ = true;
};

}  // namespace archive
