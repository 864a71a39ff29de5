// The simple-mode panel of the calls report: a handful of everyday choices
// (report type, dates, one extension or PIN code, prefix, call type and a
// minimum quantity) that MapTo/MapFrom translate to the advanced filters.
#pragma once

#include <QWidget>

#include "db/Database.h"
#include "reports/SimpleMode.h"

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace reports {

namespace ui {
class TLUDEdit;
}

class TFrameSimpleModeCalls : public QWidget {
  Q_OBJECT
 public:
  explicit TFrameSimpleModeCalls(TUnexpected unexpected, QWidget* parent = nullptr);

  // Fills both code lists in one read-only transaction and the report list;
  // "<All>" in each, the "Charge" kind.
  void Setup(db::TDatabase& database, const std::vector<std::string>& reports);
  // Refills the report list, keeping the chosen entry when it is still there.
  void SetReports(const std::vector<std::string>& reports);
  TSimpleChoices Choices() const;
  void SetChoices(const TSimpleChoices& choices);

 signals:
  // The user chose a report type (index in the preset list).
  void ReportChosen(int index);

 private:
  void SetQuantityKind(int kind);
  void ShowExtOrPin(bool pin);

  TUnexpected unexpected_;
  QComboBox* cbReports_;
  QDateEdit *dtpFromDate_, *dtpToDate_;
  QButtonGroup* rgExtPin_;
  QComboBox *cbExtensions_, *cbPinCodes_;
  QLineEdit *ledtPhonePrefix_, *ledtCallType_;
  QButtonGroup* rgQuantity_;
  QRadioButton* chargeButton_;
  ui::TLUDEdit* ludedtQuantity_;
  std::string chargeCaption_ = "Charge";  // as the advanced charge column names it
};

}  // namespace reports
