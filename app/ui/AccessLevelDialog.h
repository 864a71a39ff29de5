// The access-level dialog: page "Change level" (with a password when going
// up from below the administrator level) and, opened at the administrator
// level, page "Change password". It decides nothing about the window: the
// caller applies RequestedLevel() after it closes.
#pragma once

#include <QDialog>
#include <optional>

#include "app/AccessLevel.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace runtime {
class IOperatorQuestions;
}

namespace app::ui {

class TDlgFormAccessLevel final : public QDialog {
  Q_OBJECT
 public:
  TDlgFormAccessLevel(TAccess current, TAccessPasswords& passwords,
                      runtime::IOperatorQuestions& questions, QWidget* parent = nullptr);

  // The level to set once the dialog has closed; none to keep the current one.
  std::optional<TAccess> RequestedLevel() const { return requested_; }
  // Whether the password field is shown for the chosen level.
  bool PasswordWanted() const;

 private:
  TAccess Chosen() const;
  void UpdatePasswordField();
  void UpdateApply();
  void Ok();
  void Apply();

  TAccess current_;
  TAccessPasswords& passwords_;
  runtime::IOperatorQuestions& questions_;
  std::optional<TAccess> requested_;

  QTabWidget* pages_ = nullptr;
  QButtonGroup* levels_ = nullptr;
  QLabel* passwordLabel_ = nullptr;
  QLineEdit* password_ = nullptr;
  QButtonGroup* accounts_ = nullptr;
  QLineEdit* currentPassword_ = nullptr;
  QLineEdit* newPassword_ = nullptr;
  QLineEdit* confirmPassword_ = nullptr;
  QPushButton* apply_ = nullptr;
};

}  // namespace app::ui
