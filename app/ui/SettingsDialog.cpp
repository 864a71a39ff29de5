#include "app/ui/SettingsDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/ProgramRoleDM.h"
#include "app/SettingsPages.h"
#include "calls/BUDM.h"
#include "calls/Inserter.h"

namespace app {
namespace {

// A titled group of radio buttons whose ids are their positions.
QButtonGroup* RadioGroup(QWidget* parent, const QString& title, const char* objectName, const QStringList& items,
                         QGroupBox** box = nullptr) {
  auto* group = new QGroupBox(title, parent);
  group->setObjectName(objectName);
  auto* layout = new QVBoxLayout(group);
  auto* buttons = new QButtonGroup(group);
  for (int i = 0; i < items.size(); ++i) {
    auto* radio = new QRadioButton(items[i], group);
    radio->setObjectName(QString("%1_%2").arg(objectName).arg(i));
    buttons->addButton(radio, i);
    layout->addWidget(radio);
  }
  if (box) *box = group;
  return buttons;
}

void Choose(QButtonGroup* group, int id) {
  if (QAbstractButton* button = group->button(id)) {
    button->setChecked(true);
  } else if (QAbstractButton* checked = group->checkedButton()) {
    group->setExclusive(false);
    checked->setChecked(false);
    group->setExclusive(true);
  }
}

// ---- "Program Role" ----

class TProgramRolePage final : public TSettingsPage {
 public:
  TProgramRolePage(const TSettingsOwners& owners, QWidget* parent) : TSettingsPage(owners, parent) {
    setObjectName("tsProgramRole");
    QGroupBox* box = nullptr;
    role_ = RadioGroup(this, tr(" Program role: "), "rgProgramRole",
                       {tr("Receiver (primary)"), tr("Reporter (secondary)")}, &box);
    auto* text = Note(tr("The receiver role can receive data directly from the PBX. It cannot import archives that "
                         "are not exported from the same database and cannot clear the database.\n\nThe reporter "
                         "role cannot receive data directly but only through importing archives exported from "
                         "other databases. It can also clear the database."),
                      this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addWidget(text);
    layout->addStretch(1);
    ShowRoleInForce();
    // A choice switches at once; the refusal messages come from the role module.
    connect(role_, &QButtonGroup::idClicked, this, [this](int id) {
      owners_.role->SwitchRole(id);
      ShowRoleInForce();
    });
  }
  QString Title() const override { return tr("Program Role"); }
  int Rank() const override { return 0; }
  void TakeOver() override {
    const int chosen = role_->checkedId();
    if (chosen >= 0 && chosen != static_cast<int>(owners_.role->Role())) owners_.role->SwitchRole(chosen);
  }
  void Save() override {}  // the role module stores every switch itself

 private:
  void ShowRoleInForce() { Choose(role_, static_cast<int>(owners_.role->Role())); }
  QButtonGroup* role_;
};

// ---- "Charge & Block" ----

class TChargeAndBlockPage final : public TSettingsPage {
 public:
  TChargeAndBlockPage(const TSettingsOwners& owners, QWidget* parent) : TSettingsPage(owners, parent) {
    setObjectName("tsChargeAndBlock");
    QGroupBox *extensionBox = nullptr, *codeBox = nullptr, *pbxBox = nullptr;
    extensionCharging_ = RadioGroup(this, tr(" Charge Extension: "), "rgChargeExtension",
                                    {tr("Never"), tr("When no code is used"), tr("Always")}, &extensionBox);
    extensionBlocking_ = new QCheckBox(tr("Automatic Extension Blocking"), this);
    extensionBlocking_->setObjectName("cbExtensionBlocking");
    codeCharging_ = RadioGroup(this, tr(" Charge Code: "), "rgChargeCode", {tr("Never"), tr("Always")}, &codeBox);
    codeBlocking_ = new QCheckBox(tr("Automatic Code Blocking"), this);
    codeBlocking_->setObjectName("cbCodeBlocking");
    pbxType_ = RadioGroup(this, tr(" PBX Type "), "rgPbxType", {tr("Definity"), tr("Siemens")}, &pbxBox);
    vat_ = new TVatSpinBox(this);
    vat_->setObjectName("edVat");

    auto* left = new QVBoxLayout;
    left->addWidget(extensionBox);
    left->addWidget(extensionBlocking_);
    left->addSpacing(8);
    left->addWidget(codeBox);
    left->addWidget(codeBlocking_);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(pbxBox);
    auto* vatRow = new QFormLayout;
    vatRow->addRow(tr("VAT:"), vat_);
    right->addLayout(vatRow);
    right->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 3);
    layout->addLayout(right, 2);

    Choose(extensionCharging_, owners.inserter->ExtensionCharging());
    Choose(codeCharging_, owners.inserter->CodeCharging() ? 1 : 0);
    extensionBlocking_->setChecked(owners.limits->ExtensionBlockingOn());
    codeBlocking_->setChecked(owners.limits->CodeBlockingOn());
    Choose(pbxType_, owners.global->PbxType());
    vat_->setValue(owners.global->Vat());
    FollowCharging();
    connect(extensionCharging_, &QButtonGroup::idToggled, this, [this] { FollowCharging(); });
    connect(codeCharging_, &QButtonGroup::idToggled, this, [this] { FollowCharging(); });
  }
  QString Title() const override { return tr("Charge && Block"); }
  int Rank() const override { return 10; }
  void TakeOver() override {
    vat_->interpretText();
    owners_.global->Set(vat_->value(), owners_.global->ConfirmExit(), owners_.global->MinimumAccessLevel(),
                        pbxType_->checkedId());
    owners_.limits->SetExtensionBlocking(extensionBlocking_->isChecked());
    owners_.limits->SetCodeBlocking(codeBlocking_->isChecked());
    if (extensionCharging_->checkedId() >= 0) owners_.inserter->SetExtensionCharging(extensionCharging_->checkedId());
    owners_.inserter->SetCodeCharging(codeCharging_->checkedId() != 0);
    owners_.inserter->SetVatPerMille(vat_->value());
  }
  void Save() override {
    owners_.inserter->WriteSettings();
    owners_.limits->WriteSettings();
    owners_.global->Save();
  }

 private:
  // Nothing is blocked automatically for what is never charged.
  void FollowCharging() {
    for (auto [charging, blocking] : {std::pair{extensionCharging_, extensionBlocking_},
                                      std::pair{codeCharging_, codeBlocking_}}) {
      const bool never = charging->checkedId() == 0;
      if (never) blocking->setChecked(false);
      blocking->setEnabled(!never);
    }
  }
  QButtonGroup* extensionCharging_;
  QCheckBox* extensionBlocking_;
  QButtonGroup* codeCharging_;
  QCheckBox* codeBlocking_;
  QButtonGroup* pbxType_;
  TVatSpinBox* vat_;
};

// ---- "Shutdown" ----

class TShutdownPage final : public TSettingsPage {
 public:
  TShutdownPage(const TSettingsOwners& owners, QWidget* parent) : TSettingsPage(owners, parent) {
    setObjectName("tsShutdown");
    QGroupBox* box = nullptr;
    level_ = RadioGroup(this, tr(" Allow shutdown by: "), "rgShutdownBy",
                        {tr("Anyone."), tr("Admin and standard user."), tr("Administrator only.")}, &box);
    confirm_ = new QCheckBox(tr("Ask for shutdown confirmation."), this);
    confirm_->setObjectName("cbConfirmExit");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addWidget(confirm_);
    layout->addStretch(1);
    Choose(level_, owners.global->MinimumAccessLevel());
    confirm_->setChecked(owners.global->ConfirmExit());
  }
  QString Title() const override { return tr("Shutdown"); }
  int Rank() const override { return 20; }
  void TakeOver() override {
    const int level = level_->checkedId() >= 0 ? level_->checkedId() : owners_.global->MinimumAccessLevel();
    owners_.global->Set(owners_.global->Vat(), confirm_->isChecked(), level, owners_.global->PbxType());
  }
  void Save() override { owners_.global->Save(); }

 private:
  QButtonGroup* level_;
  QCheckBox* confirm_;
};

}  // namespace

const std::vector<TPageFactory>& SettingsDialogPages() {
  static const std::vector<TPageFactory> pages{
      [](const TSettingsOwners& o, QWidget* p) -> TSettingsPage* {
        return o.role ? new TProgramRolePage(o, p) : nullptr;
      },
      [](const TSettingsOwners& o, QWidget* p) -> TSettingsPage* {
        return o.inserter && o.limits && o.global ? new TChargeAndBlockPage(o, p) : nullptr;
      },
      [](const TSettingsOwners& o, QWidget* p) -> TSettingsPage* {
        return o.global ? new TShutdownPage(o, p) : nullptr;
      },
  };
  return pages;
}

TDlgFormSettings::TDlgFormSettings(const TSettingsOwners& owners, QWidget* parent)
    : QDialog(parent), owners_(owners) {
  setObjectName("TDlgFormSettings");
  setWindowTitle(tr("Settings"));
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("pcSettings");
  for (const TPageFactory& make : SettingsDialogPages()) {
    if (TSettingsPage* page = make(owners_, tabs_)) {
      pages_.push_back(page);
      tabs_->addTab(page, page->Title());
    }
  }
  tabs_->setCurrentIndex(0);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("btnOK");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("btnCancel");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(buttons);
}

void TDlgFormSettings::accept() {
  if (ApplyPages(pages_, owners_)) QDialog::accept();
}

}  // namespace app
