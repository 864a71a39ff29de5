/*
 * Shows the archives that links_.adm lists in a read-only, single-selection table, with a hidden
 * panel for creating an archive over a date interval or editing the selected archive's comment.
 * mode_ records which edit is open, and UpdateActions derives every action's state from it, the
 * selected row, the reporter callback and the access level. Refresh reloads rows from the module
 * and reselects a row by checksum; Post hands creation or the comment change to the module.
 */
#include "archive/ui/ArchivesWindow.h"

#include "archive/ui/FrameArchiverSetup.h"

#include <cmath>

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QAction>
#include <QDate>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "common/Clock.h"
#include "reports/Filters.h"
#include "reports/Formats.h"
#include "runtime/OperatorQuestions.h"

namespace archive {

namespace {

// Day values count whole days from this date: DateOfDay(2.75) gives 1900-01-01, and DayOfDate
// returns whole days only.
const QDate kDayZero(1899, 12, 30);

// floor, not truncation, so a negative value with a fraction maps to the day at or before it:
// -0.25 gives -1, that is 1899-12-29.
QDate DateOfDay(common::TDateTime value) { return kDayZero.addDays(static_cast<qint64>(std::floor(value))); }
common::TDateTime DayOfDate(const QDate& date) { return static_cast<double>(kDayZero.daysTo(date)); }

QString Qs(const std::string& text) { return QString::fromStdString(text); }

// "dd/mm/yy hh:nn:ss".
QString IntervalEnd(common::TDateTime value) {
  return Qs(reports::FormatDateTimePattern(reports::kDefaultDateTimeFormat, value));
}

// Decodes into parts, then formats with the current locale's short date-time format.
QString ShortDateTime(common::TDateTime value) {
  const common::TDateTimeParts p = common::DecodeDateTime(value);
  const QDateTime when(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second));
  return QLocale().toString(when, QLocale::ShortFormat);
}

// An absent total shows as an empty cell, not as zero.
QString MoneyText(const std::optional<double>& value) { return value ? Qs(reports::MoneyText(*value)) : QString(); }

// Captions are only marked here; headerData translates them at display time under the same
// context. Their order is the column order in data().
const char* const kCaptions[] = {
    QT_TRANSLATE_NOOP("archive::TChildFormArchives", "Created on"),
    QT_TRANSLATE_NOOP("archive::TChildFormArchives", "Comment"),
    QT_TRANSLATE_NOOP("archive::TChildFormArchives", "Imported on"),
    QT_TRANSLATE_NOOP("archive::TChildFormArchives", "From"),
    QT_TRANSLATE_NOOP("archive::TChildFormArchives", "To"),
    QT_TRANSLATE_NOOP("archive::TChildFormArchives", "Call count"),
    QT_TRANSLATE_NOOP("archive::TChildFormArchives", "Total duration"),
    QT_TRANSLATE_NOOP("archive::TChildFormArchives", "Total raw charge"),
    QT_TRANSLATE_NOOP("archive::TChildFormArchives", "Total VAT"),
    QT_TRANSLATE_NOOP("archive::TChildFormArchives", "Total charge"),
    QT_TRANSLATE_NOOP("archive::TChildFormArchives", "Total pulses"),
    QT_TRANSLATE_NOOP("archive::TChildFormArchives", "Extensions"),
    QT_TRANSLATE_NOOP("archive::TChildFormArchives", "Pin codes"),
    QT_TRANSLATE_NOOP("archive::TChildFormArchives", "Phone prefix"),
    QT_TRANSLATE_NOOP("archive::TChildFormArchives", "Call type"),
    QT_TRANSLATE_NOOP("archive::TChildFormArchives", "Circuit"),
    QT_TRANSLATE_NOOP("archive::TChildFormArchives", "Trunk"),
    QT_TRANSLATE_NOOP("archive::TChildFormArchives", "Charge filter"),
    QT_TRANSLATE_NOOP("archive::TChildFormArchives", "Duration filter"),
    QT_TRANSLATE_NOOP("archive::TChildFormArchives", "Pulses filter")};
// The column count follows the caption count, so a new caption adds a column that data() must also
// handle.
constexpr int kColumnCount = static_cast<int>(sizeof kCaptions / sizeof kCaptions[0]);
// Columns from here to the end are filters: filter index is column minus 11, so column 13 (Phone
// prefix) reads filters[2].
constexpr int kFirstFilterColumn = 11;

}  // namespace

class TArchivesModel final : public QAbstractTableModel {
 public:
  std::vector<TArchiveRow> rows;

  // A flat table: any valid parent has no children.
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kColumnCount; }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumnCount) {
      return QCoreApplication::translate("archive::TChildFormArchives", kCaptions[section]);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    // Only the numeric columns 5 to 10 are right-aligned.
    if (role == Qt::TextAlignmentRole && index.column() >= 5 && index.column() < kFirstFilterColumn) {
      return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    }
    if (role != Qt::DisplayRole) return {};
    // at() throws if the index falls outside rows.
    const TArchiveRow& row = rows.at(static_cast<std::size_t>(index.row()));
    switch (index.column()) {
      case 0: return ShortDateTime(row.created);
      case 1: return Qs(row.comment);
      // An archive that was not imported has no import time and shows blank.
      case 2: return row.imported ? ShortDateTime(*row.imported) : QString();
      case 3: return IntervalEnd(row.fromDate);
      case 4: return IntervalEnd(row.toDate);
      case 5: return QString::number(row.callCount);
      case 6: return Qs(reports::TimeSpanText(row.duration));
      case 7: return MoneyText(row.rawCharge);
      case 8: return MoneyText(row.vat);
      case 9: return MoneyText(row.charge);
      case 10: return row.pulses ? QString::number(*row.pulses) : QString();
      default: {
        const int filter = index.column() - kFirstFilterColumn;
        // A filter with no state shows an empty cell.
        const auto& state = row.filters.at(static_cast<std::size_t>(filter));
        return state ? Qs(DescribeFilterState(filter, *state)) : QString();
      }
    }
  }

  // The reset around the swap makes the view drop its indexes and selection; Refresh selects a row
  // again afterwards.
  void Reset(std::vector<TArchiveRow> newRows) {
    beginResetModel();
    rows = std::move(newRows);
    endResetModel();
  }
};

// The four actions are shared by the menu and the toolbar; the edit panel starts hidden, and
// Refresh loads the first rows.
TChildFormArchives::TChildFormArchives(TArchivesWindowLinks links, QWidget* parent)
    : QWidget(parent), links_(std::move(links)), model_(std::make_unique<TArchivesModel>()) {
  setObjectName("TChildFormArchives");
  setWindowTitle(tr("Archives"));

  aNew_ = new QAction(tr("Create archive..."), this);
  aNew_->setObjectName("aNew");
  aNew_->setToolTip(tr("Create a new archive for a specified time interval."));
  aEdit_ = new QAction(tr("Edit Comment"), this);
  aEdit_->setObjectName("aEdit");
  aEdit_->setToolTip(tr("Edit comment of selected archive."));
  aDelete_ = new QAction(tr("Delete record"), this);
  aDelete_->setObjectName("aDelete");
  aDelete_->setToolTip(tr("Delete the history record for an imported archive."));
  aImport_ = new QAction(tr("Import archive..."), this);
  aImport_->setObjectName("aImport");
  aImport_->setToolTip(tr("Search for the archive file and import it."));
  // The status bar text repeats the tooltip.
  for (QAction* action : {aNew_, aEdit_, aDelete_, aImport_}) action->setStatusTip(action->toolTip());

  menu_ = new QMenu(tr("Archives"), this);
  menu_->setObjectName("mnuArchives");
  menu_->addActions({aNew_, aEdit_, aDelete_, aImport_});

  frame_ = new QWidget(this);
  frame_->setObjectName("TFrameArchivesModifier");
  toolBar_ = new QToolBar(frame_);
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  toolBar_->addActions({aNew_, aEdit_, aDelete_, aImport_});

  grid_ = new QTableView(frame_);
  grid_->setObjectName("grdArchives");
  grid_->setModel(model_.get());
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->verticalHeader()->hide();
  grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 8);
  grid_->horizontalHeader()->setStretchLastSection(true);

  editPanel_ = new QWidget(frame_);
  editPanel_->setObjectName("pnlEdit");
  auto* form = new QFormLayout;
  fromDate_ = new QDateEdit(editPanel_);
  fromDate_->setObjectName("dtpFrom");
  fromDate_->setCalendarPopup(true);
  fromDate_->setDisplayFormat("yyyy-MM-dd");
  toDate_ = new QDateEdit(editPanel_);
  toDate_->setObjectName("dtpTo");
  toDate_->setCalendarPopup(true);
  toDate_->setDisplayFormat("yyyy-MM-dd");
  comment_ = new QLineEdit(editPanel_);
  comment_->setObjectName("edComment");
  comment_->setMaxLength(200);
  form->addRow(tr("From:"), fromDate_);
  form->addRow(tr("To (including):"), toDate_);
  form->addRow(tr("Comment:"), comment_);
  post_ = new QPushButton(tr("OK"), editPanel_);
  post_->setObjectName("btnPost");
  cancel_ = new QPushButton(tr("Cancel"), editPanel_);
  cancel_->setObjectName("btnCancel");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(post_);
  buttons->addWidget(cancel_);
  auto* panelLayout = new QVBoxLayout(editPanel_);
  panelLayout->addLayout(form);
  panelLayout->addLayout(buttons);
  editPanel_->hide();

  auto* frameLayout = new QVBoxLayout(frame_);
  frameLayout->setContentsMargins(0, 0, 0, 0);
  frameLayout->addWidget(toolBar_);
  frameLayout->addWidget(grid_, 1);
  frameLayout->addWidget(editPanel_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(frame_);

  connect(aNew_, &QAction::triggered, this, [this] { StartNew(); });
  connect(aEdit_, &QAction::triggered, this, [this] { StartEdit(); });
  connect(aDelete_, &QAction::triggered, this, [this] { DeleteRecord(); });
  connect(aImport_, &QAction::triggered, this, [this] { ImportArchive(); });
  connect(post_, &QPushButton::clicked, this, [this] { Post(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { Cancel(); });
  connect(fromDate_, &QDateEdit::dateChanged, this, [this] { DatesChanged(); });
  connect(toDate_, &QDateEdit::dateChanged, this, [this] { DatesChanged(); });
  // OK is enabled only while the comment has a non-whitespace character.
  connect(comment_, &QLineEdit::textChanged, this,
          [this] { post_->setEnabled(!comment_->text().trimmed().isEmpty()); });
  // Connected after setModel, which is what creates this selection model.
  connect(grid_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateActions(); });

  resize(900, 420);
  Refresh();
}

TChildFormArchives::~TChildFormArchives() = default;

// The checksum to keep is taken before Reset clears the selection; if no reloaded row matches it,
// no row is selected.
void TChildFormArchives::Refresh(const std::optional<std::string>& select) {
  const std::optional<std::string> keep = select ? select : SelectedChecksum();
  model_->Reset(links_.adm.Rows());
  grid_->resizeColumnsToContents();
  if (keep) {
    for (std::size_t i = 0; i < model_->rows.size(); ++i) {
      if (model_->rows[i].checksum == *keep) {
        grid_->selectRow(static_cast<int>(i));
        break;
      }
    }
  }
  UpdateActions();
}

// Points into model_->rows, so it is invalid after the next Reset; callers copy the checksum
// before anything that refreshes.
const TArchiveRow* TChildFormArchives::SelectedRow() const {
  const QModelIndexList selected = grid_->selectionModel()->selectedRows();
  if (selected.isEmpty()) return nullptr;
  const auto row = static_cast<std::size_t>(selected.first().row());
  return row < model_->rows.size() ? &model_->rows[row] : nullptr;
}

std::optional<std::string> TChildFormArchives::SelectedChecksum() const {
  const TArchiveRow* row = SelectedRow();
  if (!row) return std::nullopt;
  return row->checksum;
}

void TChildFormArchives::UpdateActions() {
  const TArchiveRow* row = SelectedRow();
  // Both callbacks are optional: without isReporter the user is not a reporter, and without
  // accessLevel the user counts as admin (level 2 or more).
  const bool reporter = links_.isReporter && links_.isReporter();
  const bool editing = mode_ != TEditMode::kNone;
  const bool admin = !links_.accessLevel || links_.accessLevel() >= 2;
  aNew_->setEnabled(!editing);
  aEdit_->setEnabled(!editing && row);
  // Only imported rows can be deleted, and not by a reporter or during an edit.
  aDelete_->setEnabled(!editing && !reporter && row && row->imported);
  aImport_->setVisible(admin);
  // Import is shown only to admins, and is enabled for a reporter or when the selected row is not
  // imported.
  aImport_->setEnabled(admin && !editing && (reporter || (row && !row->imported)));
}

void TChildFormArchives::ShowEditPanel(bool show) {
  editPanel_->setVisible(show);
  // The grid is disabled while the panel is open, so the selection cannot change under an edit.
  grid_->setEnabled(!show);
  UpdateActions();
}

void TChildFormArchives::StartNew() {
  mode_ = TEditMode::kNew;
  // Both dates are capped at today, and the default interval runs from seven days before today to
  // today.
  const QDate today = DateOfDay(common::Today());
  fromDate_->setEnabled(true);
  toDate_->setEnabled(true);
  fromDate_->setMaximumDate(today);
  toDate_->setMaximumDate(today);
  // With the comment cleared, DatesChanged always writes the interval text into it.
  lastIntervalText_.clear();
  comment_->clear();
  {
    // Signals are blocked while both dates are set, so DatesChanged runs once, called directly
    // after the block.
    const QSignalBlocker blockFrom(fromDate_), blockTo(toDate_);
    fromDate_->setDate(today.addDays(-7));
    toDate_->setDate(today);
  }
  DatesChanged();
  ShowEditPanel(true);
  comment_->setFocus();
}

void TChildFormArchives::StartEdit() {
  const TArchiveRow* row = SelectedRow();
  if (!row) return;
  mode_ = TEditMode::kEdit;
  {
    const QSignalBlocker blockFrom(fromDate_), blockTo(toDate_);
    // Lifts the cap StartNew set, so a stored archive's dates are not limited to today.
    fromDate_->setMaximumDate(QDate(9999, 12, 31));
    toDate_->setMaximumDate(QDate(9999, 12, 31));
    fromDate_->setDate(DateOfDay(row->fromDate));
    toDate_->setDate(DateOfDay(row->toDate));
  }
  // Only the comment can change in edit mode.
  fromDate_->setEnabled(false);
  toDate_->setEnabled(false);
  comment_->setText(Qs(row->comment));
  ShowEditPanel(true);
  comment_->setFocus();
}

void TChildFormArchives::DatesChanged() {
  // Only a new archive's comment follows the dates.
  if (mode_ != TEditMode::kNew) return;
  // The end passed is the day after the inclusive To date: from day 45000 to day 45006 gives 45000
  // and 45007.
  const std::string interval =
      IntervalTextForNames(DayOfDate(fromDate_->date()), DayOfDate(toDate_->date()) + 1);
  const QString current = comment_->text();
  // The comment is treated as still automatic, and replaced, when it is empty or its UTF-8 byte
  // length equals the previous or the new interval text's length; any other typed comment is kept.
  if (current.isEmpty() || current.toStdString().size() == lastIntervalText_.size() ||
      current.toStdString().size() == interval.size()) {
    comment_->setText(Qs(interval));
  }
  lastIntervalText_ = interval;
  post_->setEnabled(!comment_->text().trimmed().isEmpty());
}

void TChildFormArchives::Post() {
  const std::string comment = comment_->text().toStdString();
  if (comment.empty()) return;
  // mode_ is reset before ShowEditPanel so UpdateActions sees no edit open.
  const TEditMode mode = mode_;
  mode_ = TEditMode::kNone;
  ShowEditPanel(false);
  if (mode == TEditMode::kNew) {
    // The archive's row comes from the module once the build is done.
    links_.adm.CreateArchive(comment, false, DayOfDate(fromDate_->date()), DayOfDate(toDate_->date()) + 1);
  } else if (mode == TEditMode::kEdit) {
    if (const TArchiveRow* row = SelectedRow()) {
      // Copied because Refresh replaces the rows that row points into.
      const std::string checksum = row->checksum;
      links_.adm.UpdateComment(checksum, comment);
      // Reselects the archive whose comment changed.
      Refresh(checksum);
    }
  }
}

void TChildFormArchives::Cancel() {
  mode_ = TEditMode::kNone;
  ShowEditPanel(false);
}

void TChildFormArchives::DeleteRecord() {
  const TArchiveRow* row = SelectedRow();
  if (!row || !row->imported) return;
  const std::string checksum = row->checksum;
  const QString question = tr("Delete entry for imported archive \"%1\"?").arg(Qs(row->comment));
  if (!links_.questions.YesNo(question.toStdString(), false)) return;
  links_.adm.DeleteImportedRow(checksum);
  // The deleted row's checksum no longer matches any row, so Refresh leaves nothing selected.
  Refresh();
}

void TChildFormArchives::ImportArchive() {
  // The module receives the selected checksum, or none, before Import runs.
  links_.adm.SetSelectedChecksum(SelectedChecksum());
  links_.adm.Import();
}

}  // namespace archive
