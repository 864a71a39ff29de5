/*
 * Lays out the simple-mode calls panel as one form and moves a TSimpleChoices into and out of its
 * widgets. The constructor builds the widgets and applies default choices. Setup must then be
 * given a database to fill the extension and PIN code lists, and it also refills the report list.
 * Choices reads every widget back, cutting each code from its list entry, and SetChoices writes
 * the widgets, finding each code by the leading text of an entry. The extension and PIN lists
 * share one row, and the radio pair decides which of them is shown.
 */
#include "reports/ui/FrameSimpleModeCalls.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <algorithm>
#include <cmath>

#include "reports/Formats.h"
#include "reports/ui/LUDEdit.h"

namespace reports {

namespace {

// Always item 0 of both code lists. EntryCode and SelectCode go by that index, not by this text.
constexpr const char* kAll = "<All>";

// Day numbers count from 1899-12-30 as day 0. The floor drops any time of day, so 45000.75 becomes
// day 45000, and a negative fraction rounds down to the day before.
QDate ToQDate(common::TDateTime day) { return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(day))); }
common::TDateTime FromQDate(const QDate& date) { return static_cast<double>(QDate(1899, 12, 30).daysTo(date)); }

// The code of an entry: its text up to the first space.
std::string EntryCode(const QComboBox* box) {
  // Index 0 ("<All>") and -1 (nothing chosen) both mean no code, and give an empty string.
  if (box->currentIndex() <= 0) return {};
  const QString text = box->currentText();
  // For example, "105 (Reception from "Front" group)" gives "105". An entry with no space gives
  // its whole text.
  return text.left(text.indexOf(' ') < 0 ? text.size() : text.indexOf(' ')).toStdString();
}

// Falls back to "<All>" when the code is empty or no entry carries it.
void SelectCode(QComboBox* box, const std::string& code) {
  box->setCurrentIndex(0);
  if (code.empty()) return;
  for (int i = 1; i < box->count(); ++i) {
    // Matching the code plus a space keeps "10" from picking "105 ...".
    if (box->itemText(i).startsWith(QString::fromStdString(code + " "))) {
      box->setCurrentIndex(i);
      return;
    }
  }
}

// Rebuilds a list as "<All>" followed by one entry per row, in the query's order. The query must
// return the code, name and group name in that column order.
void FillCodes(db::TTransaction& transaction, QComboBox* box, const char* query) {
  box->clear();
  box->addItem(kAll);
  db::TStatement statement(transaction, query);
  statement.Execute();
  auto text = [&](int i) {
    // A NULL field becomes an empty string, so an entry without a name still starts with its code
    // and a space.
    return QString::fromStdString(db::IsNull(statement.Field(i)) ? std::string() : db::AsString(statement.Field(i)));
  };
  while (statement.Fetch()) box->addItem(QString("%1 (%2 from \"%3\" group)").arg(text(0), text(1), text(2)));
  box->setCurrentIndex(0);
}

}  // namespace

// The constructor ends with SetChoices on default choices, so the widgets start in a known state
// before Setup runs.
TFrameSimpleModeCalls::TFrameSimpleModeCalls(TUnexpected unexpected, QWidget* parent)
    : QWidget(parent), unexpected_(std::move(unexpected)) {
  setObjectName("TFrameSimpleModeCalls");
  auto* form = new QFormLayout(this);
  cbReports_ = new QComboBox(this);
  cbReports_->setObjectName("cbReports");
  form->addRow(tr("Select a report type:"), cbReports_);
  connect(cbReports_, &QComboBox::activated, this, &TFrameSimpleModeCalls::ReportChosen);

  dtpFromDate_ = new QDateEdit(this);
  dtpFromDate_->setObjectName("dtpFromDate");
  dtpToDate_ = new QDateEdit(this);
  dtpToDate_->setObjectName("dtpToDate");
  // Both date editors share one format, popup and allowed range.
  for (QDateEdit* edit : {dtpFromDate_, dtpToDate_}) {
    edit->setDisplayFormat("yyyy-MM-dd");
    edit->setCalendarPopup(true);
    edit->setDateRange(QDate(2000, 1, 1), QDate(3000, 1, 1));
  }
  form->addRow(tr("From:"), dtpFromDate_);
  form->addRow(tr("To:"), dtpToDate_);

  auto* extPin = new QWidget(this);
  extPin->setObjectName("rgExtPin");
  auto* extPinLayout = new QHBoxLayout(extPin);
  extPinLayout->setContentsMargins(0, 0, 0, 0);
  // The button ids are what ShowExtOrPin and Choices test: 0 is extension and 1 is PIN code.
  rgExtPin_ = new QButtonGroup(this);
  auto* extButton = new QRadioButton(tr("Extension"), extPin);
  auto* pinButton = new QRadioButton(tr("Pin code"), extPin);
  rgExtPin_->addButton(extButton, 0);
  rgExtPin_->addButton(pinButton, 1);
  extPinLayout->addWidget(extButton);
  extPinLayout->addWidget(pinButton);
  extPinLayout->addStretch();
  form->addRow(extPin);
  cbExtensions_ = new QComboBox(this);
  cbExtensions_->setObjectName("cbExtensions");
  cbPinCodes_ = new QComboBox(this);
  cbPinCodes_->setObjectName("cbPinCodes");
  // One row for both lists: only the chosen one shows.
  auto* codes = new QWidget(this);
  auto* codesLayout = new QHBoxLayout(codes);
  codesLayout->setContentsMargins(0, 0, 0, 0);
  for (QComboBox* box : {cbExtensions_, cbPinCodes_}) {
    box->addItem(kAll);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(24);
    codesLayout->addWidget(box);
  }
  form->addRow(codes);
  connect(rgExtPin_, &QButtonGroup::idClicked, this, [this](int id) { ShowExtOrPin(id == 1); });
  // activated fires only on a user pick. Choosing a real code in one list resets the other list to
  // "<All>", so only one code filter is set from the keyboard or mouse. SetChoices does not go
  // through these handlers.
  connect(cbExtensions_, &QComboBox::activated, this, [this](int index) {
    if (index > 0) cbPinCodes_->setCurrentIndex(0);
  });
  connect(cbPinCodes_, &QComboBox::activated, this, [this](int index) {
    if (index > 0) cbExtensions_->setCurrentIndex(0);
  });

  ledtPhonePrefix_ = new QLineEdit(this);
  ledtPhonePrefix_->setObjectName("ledtPhonePrefix");
  form->addRow(tr("Phone prefix:"), ledtPhonePrefix_);
  ledtCallType_ = new QLineEdit(this);
  ledtCallType_->setObjectName("ledtCallType");
  form->addRow(tr("Call type:"), ledtCallType_);

  auto* quantity = new QWidget(this);
  quantity->setObjectName("rgQuantity");
  auto* quantityLayout = new QHBoxLayout(quantity);
  quantityLayout->setContentsMargins(0, 0, 0, 0);
  rgQuantity_ = new QButtonGroup(this);
  const QString kinds[] = {tr("Charge"), tr("Duration"), tr("Pulses")};
  // The ids 0..2 match the order of the scales in SetQuantityKind. chargeButton_ is kept so
  // SetChoices can relabel it.
  for (int i = 0; i < 3; ++i) {
    auto* button = new QRadioButton(kinds[i], quantity);
    if (i == 0) chargeButton_ = button;
    rgQuantity_->addButton(button, i);
    quantityLayout->addWidget(button);
  }
  quantityLayout->addStretch();
  form->addRow(quantity);
  ludedtQuantity_ = new ui::TLUDEdit(this);
  ludedtQuantity_->setObjectName("ludedtQuantity");
  // The upper bound of the "at least" editor comes from TSimpleChoices::kMaxAtLeast, in scale
  // positions.
  ludedtQuantity_->SetRange(0, TSimpleChoices::kMaxAtLeast);
  form->addRow(tr("at least"), ludedtQuantity_);
  connect(rgQuantity_, &QButtonGroup::idClicked, this, &TFrameSimpleModeCalls::SetQuantityKind);

  SetChoices(TSimpleChoices{});
}

// Both queries share one read-only read-committed transaction, so the two lists come from the same
// snapshot. Extensions are sorted by code and PIN codes by name, then code.
void TFrameSimpleModeCalls::Setup(db::TDatabase& database, const std::vector<std::string>& reports) {
  {
    db::TTransactionParams readOnly = db::kReadCommitted;
    readOnly.readOnly = true;
    db::TTransaction transaction(database, readOnly);
    FillCodes(transaction, cbExtensions_, "select CODE, NAME, GROUP_NAME from EXTENSION order by CODE");
    FillCodes(transaction, cbPinCodes_, "select CODE, NAME, GROUP_NAME from PIN_CODE order by NAME, CODE");
    transaction.Commit();
  }
  // Clearing first leaves SetReports nothing to keep, so after Setup no report is chosen.
  cbReports_->clear();
  SetReports(reports);
  // This resets the "at least" position to 0 on the money scale.
  SetQuantityKind(TSimpleChoices::kCharge);
}

void TFrameSimpleModeCalls::SetReports(const std::vector<std::string>& reports) {
  // The text is captured before the clear. findText gives -1 when that text is no longer in the
  // new list.
  const QString chosen = cbReports_->currentIndex() >= 0 ? cbReports_->currentText() : QString();
  cbReports_->clear();
  for (const std::string& name : reports) cbReports_->addItem(QString::fromStdString(name));
  cbReports_->setCurrentIndex(chosen.isEmpty() ? -1 : cbReports_->findText(chosen));
}

// A kind outside 0..2 is reported through unexpected_ (when one is set) and changes nothing. A
// valid kind checks its button, switches the scale and resets the position to 0.
void TFrameSimpleModeCalls::SetQuantityKind(int kind) {
  static constexpr TScaleKind kScales[] = {TScaleKind::kMoney, TScaleKind::kTimeSpan, TScaleKind::kCount};
  if (kind < 0 || kind > 2) {
    if (unexpected_) unexpected_("TFrameSimpleModeCalls: Invalid quantity type.");
    return;
  }
  if (QAbstractButton* button = rgQuantity_->button(kind)) button->setChecked(true);
  ludedtQuantity_->SetScale(kScales[kind]);
  ludedtQuantity_->SetPosition(0);
}

void TFrameSimpleModeCalls::ShowExtOrPin(bool pin) {
  // The radio button is checked here too, so SetChoices keeps the radio pair and the visible list
  // in step. The hidden list is also disabled.
  if (QAbstractButton* button = rgExtPin_->button(pin ? 1 : 0)) button->setChecked(true);
  cbExtensions_->setVisible(!pin);
  cbExtensions_->setEnabled(!pin);
  cbPinCodes_->setVisible(pin);
  cbPinCodes_->setEnabled(pin);
}

TSimpleChoices TFrameSimpleModeCalls::Choices() const {
  TSimpleChoices choices;
  // The report is stored as its index in the list, or -1 when none is chosen.
  choices.report = cbReports_->currentIndex();
  choices.fromDate = FromQDate(dtpFromDate_->date());
  choices.toDate = FromQDate(dtpToDate_->date());
  choices.pinCodeShown = rgExtPin_->checkedId() == 1;
  // Both codes are read even though only one list is shown, so the pinCodeShown flag alone tells
  // which one applies.
  choices.extension = EntryCode(cbExtensions_);
  choices.pinCode = EntryCode(cbPinCodes_);
  choices.phonePrefix = ledtPhonePrefix_->text().toStdString();
  choices.callType = ledtCallType_->text().toStdString();
  // checkedId is -1 when no button is checked, which maps to 0 (charge).
  choices.quantity = std::max(0, rgQuantity_->checkedId());
  // Position() parses whatever is typed, so unconfirmed text is included.
  choices.atLeast = ludedtQuantity_->Position();
  choices.chargeCaption = chargeCaption_;
  return choices;
}

void TFrameSimpleModeCalls::SetChoices(const TSimpleChoices& choices) {
  // An index past the end of the list clears the choice to -1.
  cbReports_->setCurrentIndex(choices.report < cbReports_->count() ? choices.report : -1);
  // Dates earlier than SimpleMinDate() are raised to it before they are shown.
  dtpFromDate_->setDate(ToQDate(std::max(choices.fromDate, SimpleMinDate())));
  dtpToDate_->setDate(ToQDate(std::max(choices.toDate, SimpleMinDate())));
  SelectCode(cbExtensions_, choices.extension);
  SelectCode(cbPinCodes_, choices.pinCode);
  ShowExtOrPin(choices.pinCodeShown);
  ledtPhonePrefix_->setText(QString::fromStdString(choices.phonePrefix));
  ledtCallType_->setText(QString::fromStdString(choices.callType));
  // The kind must be set before the position, because SetQuantityKind resets the position to 0.
  SetQuantityKind(choices.quantity);
  ludedtQuantity_->SetPosition(choices.atLeast);
  // The caption is kept untranslated, so Choices returns it exactly as it was given.
  chargeCaption_ = choices.chargeCaption;
  // The three captions of the advanced charge column, in the interface's language.
  const QString caption = chargeCaption_ == "Raw charge" ? tr("Raw charge")
                          : chargeCaption_ == "VAT"      ? tr("VAT")
                          : chargeCaption_ == "Charge"   ? tr("Charge")
                                                         : QString::fromStdString(chargeCaption_);
  chargeButton_->setText(caption);
}

}  // namespace reports
