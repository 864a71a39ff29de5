/*
 * Runs the archiver panel that the calls report embeds. The constructor builds ten read-only
 * description fields (the interval, then the nine filters), a warning, the comment field and the
 * create action with its mirroring button. UpdateDescriptions fills the fields from the report's
 * live filter objects in links_.filters. CreateArchive checks the comment, the interval mode,
 * whether a refresh is possible and the short-column lengths, then turns the filters into
 * condition/state pairs through ArchiveFiltersOf on a temporary-table session over
 * links_.database, and hands them to TADM::CreateArchive. DescribeFilterState does the reverse,
 * rebuilding a description from a stored state alone.
 */
#include "archive/ui/FrameArchiverSetup.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "reports/CallsReport.h"
#include "reports/Filters.h"
#include "runtime/OperatorQuestions.h"

namespace archive {

namespace {

// Filter indices in header order, used by DescribeFilterState, ArchiveFiltersOf, ShortColumn and
// kFilterNames; kTitles is shifted by one because its entry 0 is the interval.
enum TFilterIndex { kExtensions, kPinCodes, kPhonePrefix, kCallType, kCircuit, kTrunk, kCharge, kDuration, kPulses };

// The ARCHIVE columns of these states are VARCHAR(50); the others are text blobs.
bool ShortColumn(int index) { return index == kCallType || index == kCharge || index == kDuration || index == kPulses; }
// Compared with a count of characters, not bytes (see CharacterCount).
constexpr std::size_t kShortColumnLength = 50;

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx): "é" is the two bytes C3 A9,
// and only C3 is counted, giving 1.
std::size_t CharacterCount(const std::string& text) {
  std::size_t count = 0;
  for (const unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

QString Qs(const std::string& text) { return QString::fromStdString(text); }

// Indexed like descriptions_: 0 is the interval and i is filter i-1; the texts are only marked
// here and translated by tr() in this class's context where they are shown.
const char* const kTitles[] = {
    QT_TRANSLATE_NOOP("archive::TFrameArchiverSetup", "Interval:"),
    QT_TRANSLATE_NOOP("archive::TFrameArchiverSetup", "Extensions:"),
    QT_TRANSLATE_NOOP("archive::TFrameArchiverSetup", "Codes:"),
    QT_TRANSLATE_NOOP("archive::TFrameArchiverSetup", "Phone prefix:"),
    QT_TRANSLATE_NOOP("archive::TFrameArchiverSetup", "Call type:"),
    QT_TRANSLATE_NOOP("archive::TFrameArchiverSetup", "Circuit:"),
    QT_TRANSLATE_NOOP("archive::TFrameArchiverSetup", "Trunk:"),
    QT_TRANSLATE_NOOP("archive::TFrameArchiverSetup", "Charge:"),
    QT_TRANSLATE_NOOP("archive::TFrameArchiverSetup", "Duration:"),
    QT_TRANSLATE_NOOP("archive::TFrameArchiverSetup", "Pulses:")};

// Indexed by TFilterIndex; used in the "too long" error message.
const char* const kFilterNames[] = {
    QT_TRANSLATE_NOOP("archive::TFrameArchiverSetup", "extensions"),
    QT_TRANSLATE_NOOP("archive::TFrameArchiverSetup", "PIN codes"),
    QT_TRANSLATE_NOOP("archive::TFrameArchiverSetup", "phone prefix"),
    QT_TRANSLATE_NOOP("archive::TFrameArchiverSetup", "call type"),
    QT_TRANSLATE_NOOP("archive::TFrameArchiverSetup", "circuit"),
    QT_TRANSLATE_NOOP("archive::TFrameArchiverSetup", "trunk"),
    QT_TRANSLATE_NOOP("archive::TFrameArchiverSetup", "charge"),
    QT_TRANSLATE_NOOP("archive::TFrameArchiverSetup", "duration"),
    QT_TRANSLATE_NOOP("archive::TFrameArchiverSetup", "pulses")};

}  // namespace

// Builds a throwaway filter object of the matching kind, loads the stored state into it and
// returns its Describe text; an index outside 0..8 gives an empty string.
std::string DescribeFilterState(int index, std::string_view state) {
  using namespace reports;
  switch (index) {
    case kExtensions:
    case kPinCodes: return TExtsCodesSelect::Describe(state);
    case kPhonePrefix:
    case kCallType:
    case kCircuit:
    case kTrunk: {
      // Indexed by index - kPhonePrefix, so these four enumerators must stay contiguous and in
      // this order: phone prefix, call type (text), circuit and trunk (integers).
      static const TListChoice::TKind kinds[] = {TListChoice::kPhonePrefix, TListChoice::kText,
                                                 TListChoice::kInteger, TListChoice::kInteger};
      TListChoice list(kinds[index - kPhonePrefix], {}, {});
      list.LoadState(state);
      return list.Describe();
    }
    case kCharge: {
      TChargeLimit charge;
      charge.LoadState(state);
      return charge.Describe({}, {});
    }
    case kDuration:
    case kPulses: {
      // Duration and pulses share one limit type and differ only in scale: time span for duration,
      // count for pulses.
      TQuantityDoubleLimit limit(index == kDuration ? TScaleKind::kTimeSpan : TScaleKind::kCount, {});
      limit.LoadState(state);
      return limit.Describe({}, {});
    }
    default: return {};
  }
}

// The six list filters take the temporary tables to build their conditions; charge, duration and
// pulses need none. Any exception from GetCondition leaves the function, and CreateArchive catches
// it.
TArchiveFilters ArchiveFiltersOf(const reports::TCallsReportFilters& f, reports::ITempTables* tables) {
  TArchiveFilters result;
  // Both the condition and the state are computed for every filter; for an empty condition the
  // state is then dropped and the slot keeps its default.
  auto set = [&](int index, std::string condition, std::string state) {
    // A filter that restricts nothing is no filter: its state is not kept either.
    if (condition.empty()) return;
    result[static_cast<std::size_t>(index)] = {std::move(state), std::move(condition)};
  };
  set(kExtensions, f.FrameExtensions.GetCondition(tables), f.FrameExtensions.SaveState());
  set(kPinCodes, f.FramePinCodes.GetCondition(tables), f.FramePinCodes.SaveState());
  set(kPhonePrefix, f.FramePhonePrefix.GetCondition(tables), f.FramePhonePrefix.SaveState());
  set(kCallType, f.FrameCallType.GetCondition(tables), f.FrameCallType.SaveState());
  set(kCircuit, f.FrameCircuit.GetCondition(tables), f.FrameCircuit.SaveState());
  set(kTrunk, f.FrameTrunk.GetCondition(tables), f.FrameTrunk.SaveState());
  set(kCharge, f.FrameCharge.GetCondition(), f.FrameCharge.SaveState());
  set(kDuration, f.FrameDuration.GetCondition(), f.FrameDuration.SaveState());
  set(kPulses, f.FramePulses.GetCondition(), f.FramePulses.SaveState());
  return result;
}

TFrameArchiverSetup::TFrameArchiverSetup(TArchiverLinks links, QWidget* parent)
    : QWidget(parent), links_(std::move(links)) {
  setObjectName("TFrameArchiverSetup");

  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  static const char* const kNames[] = {"edInterval", "edExtensions", "edCodes",    "edPhonePrefix", "edCallType",
                                       "edCircuit",  "edTrunk",      "edCharge",   "edDuration",    "edPulses"};
  // Ten fields: descriptions_[0] is the interval and descriptions_[1..9] are the filters, matching
  // kTitles and the texts array in UpdateDescriptions.
  for (int i = 0; i < 10; ++i) {
    auto* field = new QLineEdit(this);
    field->setObjectName(kNames[i]);
    field->setReadOnly(true);
    // Read-only fields stay out of the Tab order but can still be clicked to select or scroll a
    // long text.
    field->setFocusPolicy(Qt::ClickFocus);
    descriptions_[i] = field;
    if (i == 0) {
      // The interval is long: its own line, the panel's full width.
      form->addRow(new QLabel(tr(kTitles[i]), this));
      form->addRow(field);
    } else {
      form->addRow(tr(kTitles[i]), field);
    }
  }

  warning_ = new QLabel(tr("WARNING: Archived data will be deleted from the database!"), this);
  warning_->setObjectName("lblWarning");
  warning_->setWordWrap(true);
  warning_->setStyleSheet("color: #b00000; font-weight: bold;");

  comment_ = new QLineEdit(this);
  comment_->setObjectName("edComment");
  comment_->setMaxLength(200);  // ARCHIVE.COMMENT

  aCreateArchive_ = new QAction(tr("Create archive..."), this);
  aCreateArchive_->setObjectName("aCreateArchive");
  aCreateArchive_->setToolTip(tr("Archive exactly the calls of the report."));
  create_ = new QPushButton(this);
  create_->setObjectName("btnCreateArchive");
  // The button copies the action's text and tooltip, and its click triggers the action, so the
  // button and the menu run one handler.
  create_->setText(aCreateArchive_->text());
  create_->setToolTip(aCreateArchive_->toolTip());

  auto* commentLabel = new QLabel(tr("Archive comment"), this);
  commentLabel->setBuddy(comment_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(create_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addSpacing(8);
  layout->addWidget(warning_);
  layout->addSpacing(8);
  layout->addWidget(commentLabel);
  layout->addWidget(comment_);
  layout->addLayout(buttons);
  layout->addStretch();

  // Typing or clearing the comment re-evaluates whether creating is enabled.
  connect(comment_, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
  connect(create_, &QPushButton::clicked, aCreateArchive_, &QAction::trigger);
  connect(aCreateArchive_, &QAction::triggered, this, [this] {
    if (comment_->text().isEmpty()) return;
    // A request set by the report lets it refresh first and then call CreateArchive itself;
    // without one the archive starts directly.
    if (createRequest_) {
      createRequest_();
    } else {
      CreateArchive();
    }
  });

  UpdateDescriptions();
  UpdateActions();
}

void TFrameArchiverSetup::SetCanCreate(bool can) {
  canCreate_ = can;
  UpdateActions();
}

void TFrameArchiverSetup::UpdateActions() {
  // Both conditions are needed: the report must allow it (SetCanCreate) and the comment must not
  // be empty.
  const bool enabled = canCreate_ && !comment_->text().isEmpty();
  aCreateArchive_->setEnabled(enabled);
  create_->setEnabled(enabled);
  // In the reporter role archiving leaves the calls in the database.
  warning_->setVisible(!(links_.isReporter && links_.isReporter()));
}

void TFrameArchiverSetup::UpdateDescriptions() {
  const reports::TCallsReportFilters& f = links_.filters;
  // The interval as the report shows date-times.
  const std::string pattern =
      links_.dateTimePattern.empty() ? std::string(reports::kDefaultDateTimeFormat) : links_.dateTimePattern;
  const std::string interval = reports::FormatDateTimePattern(pattern, f.FrameDateTime.Lower()) + " -- " +
                               reports::FormatDateTimePattern(pattern, f.FrameDateTime.Upper());
  const std::string texts[10] = {interval,
                                 f.FrameExtensions.Describe(),
                                 f.FramePinCodes.Describe(),
                                 f.FramePhonePrefix.Describe(),
                                 f.FrameCallType.Describe(),
                                 f.FrameCircuit.Describe(),
                                 f.FrameTrunk.Describe(),
                                 f.FrameCharge.Describe({}, {}),
                                 f.FrameDuration.Describe({}, {}),
                                 f.FramePulses.Describe({}, {})};
  for (int i = 0; i < 10; ++i) {
    descriptions_[i]->setText(Qs(texts[i]));
    // Cursor at 0 so a long text shows its beginning; the tooltip carries the full text.
    descriptions_[i]->setCursorPosition(0);
    descriptions_[i]->setToolTip(Qs(texts[i]));
  }
  UpdateActions();
}

// Each check returns false before TADM is touched; an empty comment and a failed CanRefresh return
// without any message.
bool TFrameArchiverSetup::CreateArchive() {
  const std::string comment = comment_->text().toStdString();
  if (comment.empty()) return false;
  // Refreshed first so the panel shows exactly the filters that are about to be archived.
  UpdateDescriptions();
  const reports::TCallsReportFilters& f = links_.filters;
  // The archive selects calls by their end; the report's interval must too,
  // or the two would hold different calls.
  if (f.FrameDateTime.ApplyTo() != reports::TDateTimeSelect::kEnd) {
    links_.questions.Error(
        tr("The archiver selects calls by their end date/time.\nSet \"Apply interval to\" to \"End date/time.\" "
           "and refresh the report first.")
            .toStdString());
    return false;
  }
  if (!f.CanRefresh()) return false;

  TArchiveFilters filters;
  try {
    // Built on the archives module's connection, because temporary selection rows exist per
    // connection; the tables are released when the try block ends.
    reports::TDbTempTables tables(links_.database);
    filters = ArchiveFiltersOf(f, &tables);
  } catch (const std::exception& error) {
    links_.questions.Error(std::string("Database error with message:\n") + error.what());
    return false;
  }
  // Only the VARCHAR(50) states are measured, in characters; a 51-character call-type state stops
  // the archive.
  for (int i = 0; i < kFilterCount; ++i) {
    if (ShortColumn(i) && CharacterCount(filters[static_cast<std::size_t>(i)].state) > kShortColumnLength) {
      links_.questions.Error(tr("The %1 filter is too long to be kept in the archives history.\n"
                                "Choose fewer values or archive in several steps.")
                                 .arg(tr(kFilterNames[i]))
                                 .toStdString());
      return false;
    }
  }
  // The report's query compares with the ends written in 15 digits; the
  // archive gets the same numbers, so a call at an end is in both or in neither.
  auto asWritten = [](common::TDateTime value) {
    // Rounds the value through the 15-digit text the report's query uses; if the text does not
    // parse back, the raw value is kept.
    return reports::ParseDecimal(reports::FormatDecimal(value)).value_or(value);
  };
  // false: not silent, so the archives module may talk to the operator.
  const bool started = links_.adm.CreateArchive(comment, false, asWritten(f.FrameDateTime.Lower()),
                                                asWritten(f.FrameDateTime.Upper()), filters);
  // Clearing the comment fires textChanged, which disables the action until a new comment is
  // typed.
  if (started) comment_->clear();
  return started;
}

}  // namespace archive
