/*
 * Builds the access-level dialog as one or two tabs: choosing a level and, only when opened at the
 * administrator level, changing a stored password. Password checks and changes go through the
 * TAccessPasswords reference, and messages and yes/no prompts go through the IOperatorQuestions
 * reference; both are held by reference, so they must outlive the dialog. Ok and Apply never
 * change the program's level themselves; they only set requested_, which the caller reads after
 * the dialog closes. The password-page widgets are created, and every slot that touches them is
 * connected, only in the administrator case.
 */
#include "app/ui/AccessLevelDialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "runtime/OperatorQuestions.h"

namespace app::ui {

namespace {

// Each password field hides its text and gets an object name so it can be found by name.
QLineEdit* NewPasswordEdit(const char* name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setEchoMode(QLineEdit::Password);
  return edit;
}

}  // namespace

TDlgFormAccessLevel::TDlgFormAccessLevel(TAccess current, TAccessPasswords& passwords,
                                         runtime::IOperatorQuestions& questions, QWidget* parent)
    : QDialog(parent), current_(current), passwords_(passwords), questions_(questions) {
  setObjectName(QStringLiteral("TDlgFormAccessLevel"));
  setWindowTitle(tr("Access Level"));
  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("pcAccess"));

  // Change level.
  auto* levelPage = new QWidget(pages_);
  levelPage->setObjectName(QStringLiteral("tsChangeLevel"));
  auto* levelBox = new QGroupBox(tr(" Select new access level "), levelPage);
  levels_ = new QButtonGroup(this);
  auto* levelLayout = new QVBoxLayout(levelBox);
  // Button i gets id i, and that id is the TAccess value cast to int: Chosen() casts the checked
  // id to TAccess, and the current level is cast back to pick the button to check.
  const std::pair<const char*, QString> levelButtons[] = {
      {"rbLock", tr("&Lock program")},
      {"rbUser", tr("&Standard user")},
      {"rbAdmin", tr("&Administrator")}};
  for (int i = 0; i < 3; ++i) {
    auto* button = new QRadioButton(levelButtons[i].second, levelBox);
    button->setObjectName(QString::fromLatin1(levelButtons[i].first));
    levels_->addButton(button, i);
    levelLayout->addWidget(button);
  }
  levels_->button(static_cast<int>(current))->setChecked(true);
  passwordLabel_ = new QLabel(tr("Password:"), levelPage);
  password_ = NewPasswordEdit("edPassword", levelPage);
  passwordLabel_->setBuddy(password_);
  auto* levelButtonsBox = new QDialogButtonBox(levelPage);
  QPushButton* ok = levelButtonsBox->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("btnOK"));
  ok->setDefault(true);
  QPushButton* cancel = levelButtonsBox->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  auto* levelPageLayout = new QVBoxLayout(levelPage);
  levelPageLayout->addWidget(levelBox);
  auto* passwordRow = new QHBoxLayout;
  passwordRow->addWidget(passwordLabel_);
  passwordRow->addWidget(password_, 1);
  levelPageLayout->addLayout(passwordRow);
  levelPageLayout->addStretch(1);
  levelPageLayout->addWidget(levelButtonsBox);
  pages_->addTab(levelPage, tr("Change level"));

  // Change password, only for the administrator.
  if (current == TAccess::kAdmin) {
    auto* passwordPage = new QWidget(pages_);
    passwordPage->setObjectName(QStringLiteral("tsChangePassword"));
    auto* accountBox = new QGroupBox(tr(" Change password for "), passwordPage);
    accounts_ = new QButtonGroup(this);
    accounts_->setExclusive(true);
    auto* accountLayout = new QVBoxLayout(accountBox);
    auto* user = new QRadioButton(tr("Standard user"), accountBox);
    user->setObjectName(QStringLiteral("rbPasswordUser"));
    auto* admin = new QRadioButton(tr("Administrator"), accountBox);
    admin->setObjectName(QStringLiteral("rbPasswordAdmin"));
    // Ids 1 and 2 are cast straight to TAccess in Apply, so they must match the user and
    // administrator values used for button ids on the level page.
    accounts_->addButton(user, 1);
    accounts_->addButton(admin, 2);
    accountLayout->addWidget(user);
    accountLayout->addWidget(admin);
    currentPassword_ = NewPasswordEdit("edCurrentPassword", passwordPage);
    newPassword_ = NewPasswordEdit("edNewPassword", passwordPage);
    confirmPassword_ = NewPasswordEdit("edConfirmPassword", passwordPage);
    auto* fields = new QFormLayout;
    fields->addRow(tr("Current password"), currentPassword_);
    fields->addRow(tr("New password"), newPassword_);
    fields->addRow(tr("Confirm new password"), confirmPassword_);
    auto* passwordButtons = new QDialogButtonBox(passwordPage);
    apply_ = passwordButtons->addButton(tr("Apply"), QDialogButtonBox::ApplyRole);
    apply_->setObjectName(QStringLiteral("btnApply"));
    QPushButton* close = passwordButtons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnCancelPassword"));
    auto* passwordLayout = new QVBoxLayout(passwordPage);
    passwordLayout->addWidget(accountBox);
    passwordLayout->addLayout(fields);
    passwordLayout->addStretch(1);
    passwordLayout->addWidget(passwordButtons);
    pages_->addTab(passwordPage, tr("Change password"));

    connect(accounts_, &QButtonGroup::idClicked, this, &TDlgFormAccessLevel::UpdateApply);
    connect(newPassword_, &QLineEdit::textChanged, this, &TDlgFormAccessLevel::UpdateApply);
    connect(confirmPassword_, &QLineEdit::textChanged, this, &TDlgFormAccessLevel::UpdateApply);
    connect(apply_, &QPushButton::clicked, this, &TDlgFormAccessLevel::Apply);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Run once so Apply starts disabled: no account is checked yet, so checkedId() is -1.
    UpdateApply();
  }

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_);

  connect(levels_, &QButtonGroup::idClicked, this, &TDlgFormAccessLevel::UpdatePasswordField);
  connect(ok, &QPushButton::clicked, this, &TDlgFormAccessLevel::Ok);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Sets the password field's first visibility for the preselected current level; afterwards each
  // click on a level button calls this again.
  UpdatePasswordField();
  setMinimumWidth(340);
}

TAccess TDlgFormAccessLevel::Chosen() const {
  // checkedId() is -1 when no button is checked; max turns that into 0, the id of the lock button.
  return static_cast<TAccess>(std::max(0, levels_->checkedId()));
}

bool TDlgFormAccessLevel::PasswordWanted() const {
  const TAccess chosen = Chosen();
  // A password is asked only when moving to a different level that is not the lock, from below the
  // administrator level. Example: user choosing administrator asks for one; user choosing lock,
  // administrator choosing user, or choosing the current level does not.
  return chosen != TAccess::kLocked && chosen != current_ && current_ != TAccess::kAdmin;
}

void TDlgFormAccessLevel::UpdatePasswordField() {
  const bool wanted = PasswordWanted();
  passwordLabel_->setVisible(wanted);
  password_->setVisible(wanted);
  if (wanted) password_->setFocus();
}

void TDlgFormAccessLevel::Ok() {
  const TAccess chosen = Chosen();
  if (PasswordWanted()) {
    // A wrong password leaves requested_ as it was, so the dialog still closes below but the
    // caller keeps the current level.
    if (passwords_.Check(chosen, password_->text().toStdString())) {
      requested_ = chosen;
    } else {
      questions_.Error("Invalid password.");
    }
  } else {
    requested_ = chosen;
  }
  // Cleared whether or not the password was right, so the typed text does not stay in the widget.
  password_->clear();
  // The dialog closes in every case; a failed check is reported only through the error message.
  accept();
}

void TDlgFormAccessLevel::UpdateApply() {
  // Apply is enabled once an account is chosen and both new-password fields hold the same text;
  // two empty fields count as matching.
  apply_->setEnabled(accounts_->checkedId() > 0 &&
                     newPassword_->text() == confirmPassword_->text());
}

void TDlgFormAccessLevel::Apply() {
  const TAccess account = static_cast<TAccess>(accounts_->checkedId());
  // The current password is checked before the fields are cleared below, and the new text is
  // copied out first for the same reason.
  const bool match = passwords_.Check(account, currentPassword_->text().toStdString());
  const std::string newText = newPassword_->text().toStdString();
  currentPassword_->clear();
  newPassword_->clear();
  confirmPassword_->clear();
  // An exclusive group will not let its last checked button be unchecked, so exclusivity is
  // switched off while every account button is cleared, then switched back on.
  accounts_->setExclusive(false);
  for (QAbstractButton* button : accounts_->buttons()) button->setChecked(false);
  accounts_->setExclusive(true);
  // With no account checked any more, this disables Apply until the next choice.
  UpdateApply();
  // On a wrong current password the dialog reports it, requests the standard-user level and
  // closes.
  if (!match) {
    questions_.Error("Invalid password.");
    requested_ = TAccess::kUser;
    accept();
    return;
  }
  if (questions_.YesNo(account == TAccess::kAdmin ? "Change administrator password?"
                                                  : "Change password for standard user?",
                       false)) {
    // The password changes only after a yes; the dialog stays open either way.
    passwords_.Change(account, newText);
  }
}

}  // namespace app::ui
