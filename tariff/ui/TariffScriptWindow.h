// The "Tariff Rules" window: shows the stored tariff script; an administrator
// edits it, appends an empty rule or the template, and applies the text (the
// inserter prices with it from then on and stores its canonical form) or
// cancels. Before applying, the text is checked for parts the script
// language would silently drop. "Re-price calls..." applies the script shown
// to calls already stored.
//
// Main thread only. Database failures are shown as errors; the window stays usable.
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <string_view>

#include "db/Database.h"

class QAction;
class QTextEdit;
class QToolBar;

namespace runtime {
class IOperatorQuestions;
class TLog;
}  // namespace runtime

namespace calls {
class TIDM;
struct TRepriceOptions;
}  // namespace calls

namespace tariff {

// What the window needs of the call inserter.
class ITariffScriptHolder {
 public:
  virtual ~ITariffScriptHolder() = default;
  virtual std::string LoadTariffScript() = 0;
  virtual void ApplyTariffScript(std::string_view script) = 0;
  // VAT and charging settings in force, for re-pricing as calls are priced.
  virtual calls::TRepriceOptions PricingOptions() = 0;
};

// The call inserter as the window's holder of the script.
class TInserterTariffScript final : public ITariffScriptHolder {
 public:
  explicit TInserterTariffScript(calls::TIDM& inserter) : inserter_(inserter) {}
  std::string LoadTariffScript() override;
  void ApplyTariffScript(std::string_view script) override;
  calls::TRepriceOptions PricingOptions() override;

 private:
  calls::TIDM& inserter_;
};

struct TTariffScriptLinks {
  ITariffScriptHolder& holder;
  runtime::IOperatorQuestions& questions;
  int accessLevel = 0;  // 2: administrator
  db::TConnectParams database;  // for re-pricing, which opens its own connection
  runtime::TLog* applicationLog = nullptr;
};

inline constexpr std::string_view kTemplateComment = "Use this rule template. Delete unnecessary lines.";

class TChildFormTariffScript final : public QWidget {
 public:
  explicit TChildFormTariffScript(TTariffScriptLinks links, QWidget* parent = nullptr);

  bool Editing() const { return editing_; }
  void EditRules();
  void NewEmpty();
  void NewTemplate();
  void Cancel();
  // False when the text was refused (the window stays in edit mode).
  bool Apply();
  void RepriceCalls();

 private:
  void SetEditMode(bool on);
  void Reload();
  void AppendAndSelect(const std::string& text);

  TTariffScriptLinks links_;
  bool editing_ = false;
  QTextEdit* redtScript_;
  QToolBar* toolBar_;
  QToolBar* editToolbar_;
  QAction* aEditRules_;
  QAction* aNewEmpty_;
  QAction* aNewTemplate_;
  QAction* aCancel_;
  QAction* aApply_;
  QAction* aRepriceCalls_;
};

}  // namespace tariff
