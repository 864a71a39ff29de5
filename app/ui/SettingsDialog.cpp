/*
 * Builds the pages of the settings dialog. Each page reads its owner modules' current values in
 * its constructor, writes edits back into those owners in TakeOver, and persists them in Save.
 * SettingsDialogPages lists one factory per page, and a factory returns null when an owner its
 * page needs is missing, which leaves that page out. TDlgFormSettings hands the factories to
 * BuildPageFrame, and on OK it closes only when ApplyPages returns true. The Charge & Block and
 * Shutdown pages share the global settings object, whose Set takes four fields at once, so each
 * page passes back the fields it does not edit as they currently stand.
 */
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

#include <QCoreApplication>
#include <QDateEdit>
#include <QLocale>
#include <QTimeEdit>

#include <cmath>

#include "app/LanguageChoice.h"
#include "app/ProgramRoleDM.h"
#include "archive/ADM.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "pbx/CommandDrivers.h"
#include "reports/Directory.h"
#include "reports/ui/LUDEdit.h"
#include "app/SettingsPages.h"
#include "calls/BUDM.h"
#include "calls/Inserter.h"
#include "common/CommaText.h"
#include "mail/MailSender.h"
#include "mail/MailMessage.h"
#include "mail/MailSettings.h"
#include "runtime/IniFile.h"
#include "runtime/OperatorQuestions.h"
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSpinBox>

namespace app {
namespace {

// A titled group of radio buttons whose ids are their positions.
QButtonGroup* RadioGroup(QWidget* parent, const QString& title, const char* objectName, const QStringList& items,
                         QGroupBox** box = nullptr) {
  // Each radio's object name is objectName, "_" and its index; for example, "rgPbxType_1" for the
  // second. The QGroupBox is the parent of the button group, so both go with the page. When box is
  // given, it receives the group box so the caller can put it in a layout.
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

// An id with no button (out of range, or -1) unchecks the checked button instead. An exclusive
// group refuses that, hence the short switch to non-exclusive. For example, a stored PBX type of 2
// on the two-button group shows no choice.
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
  // Translated under its own name, not the base class's.
  Q_DECLARE_TR_FUNCTIONS(app::TProgramRolePage)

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
      // SwitchRole may refuse. ShowRoleInForce then moves the radio back to the role the module
      // actually holds, so the page shows the role in force rather than the click.
      owners_.role->SwitchRole(id);
      ShowRoleInForce();
    });
  }
  QString Title() const override { return tr("Program Role"); }
  int Rank() const override { return 0; }
  void TakeOver() override {
    // checkedId is -1 when nothing is checked. After clicks the radio already matches the role in
    // force, so a switch happens here only when the two differ.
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
  // Translated under its own name, not the base class's.
  Q_DECLARE_TR_FUNCTIONS(app::TChargeAndBlockPage)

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

    // ExtensionCharging is used directly as the button id: 0 is Never, 1 is When no code is used,
    // 2 is Always. The code-charging flag maps false to 0 (Never) and true to 1 (Always).
    Choose(extensionCharging_, owners.inserter->ExtensionCharging());
    Choose(codeCharging_, owners.inserter->CodeCharging() ? 1 : 0);
    extensionBlocking_->setChecked(owners.limits->ExtensionBlockingOn());
    codeBlocking_->setChecked(owners.limits->CodeBlockingOn());
    Choose(pbxType_, owners.global->PbxType());
    vat_->setValue(owners.global->Vat());
    // This runs once before the toggles are connected, so the blocking boxes start in step with
    // the loaded charging choices.
    FollowCharging();
    connect(extensionCharging_, &QButtonGroup::idToggled, this, [this] { FollowCharging(); });
    connect(codeCharging_, &QButtonGroup::idToggled, this, [this] { FollowCharging(); });
  }
  QString Title() const override { return tr("Charge && Block"); }
  int Rank() const override { return 10; }
  void TakeOver() override {
    // interpretText commits text still being typed in the spin box, so value() below returns it
    // rather than the last committed number.
    vat_->interpretText();
    int pbxType = pbxType_->checkedId();
    if (owners_.drivers) {
      // A change refused (commands still pending) keeps the terminal in
      // force, and the stored type says which one that is.
      owners_.drivers->SetActiveTerminal(pbxType >= 0 ? pbxType : pbx::kNoTerminal);
      pbxType = owners_.drivers->ActiveTerminalType();
    }
    // The confirm-exit flag and minimum access level are read from the global object here and
    // passed back unchanged. A value another page has already set there is kept.
    owners_.global->Set(vat_->value(), owners_.global->ConfirmExit(), owners_.global->MinimumAccessLevel(), pbxType);
    owners_.limits->SetExtensionBlocking(extensionBlocking_->isChecked());
    owners_.limits->SetCodeBlocking(codeBlocking_->isChecked());
    // Extension charging is left as it is when no radio is checked (checkedId -1).
    if (extensionCharging_->checkedId() >= 0) owners_.inserter->SetExtensionCharging(extensionCharging_->checkedId());
    owners_.inserter->SetCodeCharging(codeCharging_->checkedId() != 0);
    owners_.inserter->SetVatPerMille(vat_->value());
  }
  void Save() override {
    // This only writes what the owners hold, so edits reach storage only after TakeOver has passed
    // them on.
    owners_.inserter->WriteSettings();
    owners_.limits->WriteSettings();
    owners_.global->Save();
  }

 private:
  // Nothing is blocked automatically for what is never charged.
  void FollowCharging() {
    for (auto [charging, blocking] : {std::pair{extensionCharging_, extensionBlocking_},
                                      std::pair{codeCharging_, codeBlocking_}}) {
      // Id 0 is "Never" in both groups. The box is cleared as well as disabled, so TakeOver stores
      // blocking off for anything never charged.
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

// ---- "Mail" ----

class TMailPage final : public TSettingsPage {
  Q_DECLARE_TR_FUNCTIONS(app::TMailPage)

 public:
  TMailPage(const TSettingsOwners& owners, QWidget* parent) : TSettingsPage(owners, parent) {
    setObjectName("tsMail");
    // The stored settings are loaded once and the widgets start from them. The numeric value of
    // settings.security is used as the combo index: 0 is None, 1 is STARTTLS, 2 is TLS.
    const mail::TMailSettings settings = mail::LoadMailSettings(*owners.store, owners.settingsKey);
    host_ = Edit("edMailHost", settings.host);
    port_ = new QSpinBox(this);
    port_->setObjectName("edMailPort");
    // This is the range of TCP port numbers; 0 is not accepted.
    port_->setRange(1, 65535);
    port_->setValue(settings.port);
    security_ = new QComboBox(this);
    security_->setObjectName("cbMailSecurity");
    security_->addItems({tr("None"), tr("STARTTLS"), tr("TLS")});
    security_->setCurrentIndex(static_cast<int>(settings.security));
    user_ = Edit("edMailUser", settings.user);
    password_ = Edit("edMailPassword", settings.password);
    password_->setEchoMode(QLineEdit::Password);
    from_ = Edit("edMailFrom", settings.from);
    to_ = Edit("edMailTo", common::JoinCommaText(settings.to));
    to_->setPlaceholderText(tr("a@example.com, b@example.com"));
    auto* test = new QPushButton(tr("Send test mail"), this);
    test->setObjectName("btnTestMail");

    auto* form = new QFormLayout;
    form->addRow(tr("SMTP server:"), host_);
    form->addRow(tr("Port:"), port_);
    form->addRow(tr("Security:"), security_);
    form->addRow(tr("User:"), user_);
    form->addRow(tr("Password:"), password_);
    form->addRow(tr("From:"), from_);
    form->addRow(tr("To:"), to_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    auto* note = new QLabel(tr("Alert mails go to these addresses. The password is kept encrypted."), this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(test);
    layout->addLayout(row);
    layout->addStretch(1);
    connect(test, &QPushButton::clicked, this, [this] { SendTest(); });
  }
  QString Title() const override { return tr("Mail"); }
  int Rank() const override { return 60; }
  QString Validate() override {
    // An empty sender passes. A non-empty one must give a non-empty result from AddressOf.
    if (!from_->text().trimmed().isEmpty() && mail::AddressOf(from_->text().trimmed().toStdString()).empty()) {
      return tr("The sender is not a mail address.");
    }
    // Recipients are checked as Settings() parses them, so empty items between commas are already
    // dropped. The first bad one is named in the message.
    for (const std::string& item : Settings().to) {
      if (mail::AddressOf(item).empty()) return tr("\"%1\" is not a mail address.").arg(QString::fromStdString(item));
    }
    return {};
  }
  // Nothing goes to the owners here: the mail settings go from the widgets straight to the store
  // in Save.
  void TakeOver() override {}
  void Save() override {
    mail::SaveMailSettings(*owners_.store, Settings(), owners_.settingsKey);
    owners_.store->UpdateFile();
  }
  // What the page shows, as settings (the test mail uses them unsaved).
  mail::TMailSettings Settings() const {
    mail::TMailSettings settings;
    settings.host = host_->text().trimmed().toStdString();
    settings.port = port_->value();
    // std::max maps currentIndex -1 (no item selected) to 0, the first security value.
    settings.security = static_cast<mail::TSecurity>(std::max(0, security_->currentIndex()));
    settings.user = user_->text().toStdString();
    settings.password = password_->text().toStdString();
    settings.from = from_->text().trimmed().toStdString();
    // The "To" text is split on commas, and empty items are dropped, so two adjacent commas add no
    // recipient.
    for (const std::string& item : common::SplitCommaText(to_->text().toStdString())) {
      if (!item.empty()) settings.to.push_back(item);
    }
    return settings;
  }

 private:
  QLineEdit* Edit(const char* name, const std::string& text) {
    auto* edit = new QLineEdit(QString::fromStdString(text), this);
    edit->setObjectName(name);
    return edit;
  }
  void SendTest() {
    // SendTestMail returns only with its result, so the wait cursor covers the whole send and is
    // restored before any message is shown.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const mail::TSendResult result = mail::SendTestMail(Settings());
    QGuiApplication::restoreOverrideCursor();
    // Without a questions owner, the result is not shown at all.
    if (!owners_.questions) return;
    if (result.sent) {
      owners_.questions->Information(tr("The test mail was sent.").toStdString());
    } else {
      owners_.questions->Error(tr("The test mail was not sent:\n%1").arg(QString::fromStdString(result.error)).toStdString());
    }
  }

  QLineEdit *host_, *user_, *password_, *from_, *to_;
  QSpinBox* port_;
  QComboBox* security_;
};

// ---- "Shutdown" ----

class TShutdownPage final : public TSettingsPage {
  // Translated under its own name, not the base class's.
  Q_DECLARE_TR_FUNCTIONS(app::TShutdownPage)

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
    // The ids follow the radio order, so MinimumAccessLevel is used as the id: 0 is Anyone, 1 is
    // admin and standard user, 2 is administrator only.
    Choose(level_, owners.global->MinimumAccessLevel());
    confirm_->setChecked(owners.global->ConfirmExit());
  }
  QString Title() const override { return tr("Shutdown"); }
  int Rank() const override { return 20; }
  void TakeOver() override {
    // With nothing checked, the level in force is kept.
    const int level = level_->checkedId() >= 0 ? level_->checkedId() : owners_.global->MinimumAccessLevel();
    // VAT and PBX type are read from the global object at this point and passed back unchanged.
    owners_.global->Set(owners_.global->Vat(), confirm_->isChecked(), level, owners_.global->PbxType());
  }
  void Save() override { owners_.global->Save(); }

 private:
  QButtonGroup* level_;
  QCheckBox* confirm_;
};


// ---- "Archives" ----

QDateTime ToQDateTime(common::TDateTime value) {
  // This goes through the decoded parts, so any part below a second is not carried over.
  const common::TDateTimeParts p = common::DecodeDateTime(value);
  return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second));
}

// The seventh part is passed as 0. When EncodeDateTime gives no value the result is 0, which the
// constructor treats as no next archive set.
common::TDateTime FromQDateTime(const QDate& date, const QTime& time) {
  return common::EncodeDateTime({date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(), 0})
      .value_or(0);
}

class TArchivesPage final : public TSettingsPage {
  // Translated under its own name, not the base class's.
  Q_DECLARE_TR_FUNCTIONS(app::TArchivesPage)

 public:
  TArchivesPage(const TSettingsOwners& owners, QWidget* parent) : TSettingsPage(owners, parent) {
    setObjectName("tsArchives");
    const archive::TArchiveSettings& s = owners.archive->Settings();
    auto_ = new QCheckBox(tr("Enable automatic archiving."), this);
    auto_->setObjectName("cbAutoArchive");
    auto_->setChecked(s.autoArchive);
    // The settings hold days and the editors hold seconds. For example, a period of 30 days is
    // shown as 30 * 86400 = 2592000 seconds, and a negative keep-last is shown as 0.
    period_ = TimeSpanEdit("seArchivePeriod", 10, s.archivePeriod * 86400);
    keepLast_ = TimeSpanEdit("seKeepLast", 0, std::max(0.0, s.keepLast) * 86400);
    // A stored next archive of 0 or less counts as unset, so a default computed from the current
    // time is shown instead.
    const common::TDateTime next = s.nextArchive > 0 ? s.nextArchive : archive::DefaultNextArchive(common::Now());
    const QDateTime shown = ToQDateTime(next);
    nextDate_ = new QDateEdit(shown.date(), this);
    nextDate_->setObjectName("dtNextArchiveDate");
    nextDate_->setCalendarPopup(true);
    nextTime_ = new QTimeEdit(shown.time(), this);
    nextTime_->setObjectName("dtNextArchiveTime");
    nextTime_->setDisplayFormat("HH:mm:ss");
    preview_ = new QLabel(this);
    preview_->setObjectName("lbNextArchiveSpan");

    auto* form = new QFormLayout;
    form->addRow(tr("Archive period:"), period_);
    form->addRow(tr("Keep data for last:"), keepLast_);
    auto* nextRow = new QHBoxLayout;
    nextRow->addWidget(nextDate_);
    nextRow->addWidget(nextTime_);
    form->addRow(tr("Next archive on:"), nextRow);
    auto* previewLayout = new QVBoxLayout;
    previewLayout->addWidget(preview_);
    controls_ = new QGroupBox(this);
    auto* controlsLayout = new QVBoxLayout(controls_);
    controlsLayout->addLayout(form);
    auto* previewBox = new QGroupBox(tr(" Next archive will span the following interval: "), controls_);
    previewBox->setLayout(previewLayout);
    controlsLayout->addWidget(previewBox);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(auto_);
    layout->addWidget(controls_);
    layout->addStretch(1);

    // The edits are enabled only while automatic archiving is on. They keep their values while
    // disabled, and TakeOver still stores them.
    controls_->setEnabled(auto_->isChecked());
    connect(auto_, &QCheckBox::toggled, controls_, &QWidget::setEnabled);
    // editingFinished catches typed changes, and the signals below cover steps and calendar picks,
    // so the preview follows either kind of edit.
    for (QAbstractSpinBox* edit : std::initializer_list<QAbstractSpinBox*>{period_, keepLast_, nextDate_, nextTime_}) {
      connect(edit, &QAbstractSpinBox::editingFinished, this, [this] { ShowPreview(); });
    }
    connect(period_, &reports::ui::TLUDEdit::positionChanged, this, [this] { ShowPreview(); });
    connect(keepLast_, &reports::ui::TLUDEdit::positionChanged, this, [this] { ShowPreview(); });
    connect(nextDate_, &QDateEdit::dateChanged, this, [this] { ShowPreview(); });
    connect(nextTime_, &QTimeEdit::timeChanged, this, [this] { ShowPreview(); });
    ShowPreview();
  }
  QString Title() const override { return tr("Archives"); }
  int Rank() const override { return 15; }
  void TakeOver() override {
    archive::TADM& adm = *owners_.archive;
    // Automatic archiving is switched off while the period, keep-last and next date change. It is
    // set to the box's state only afterwards, so all the new values are in place before it can be
    // on again.
    adm.SetAutoArchive(false);
    // This converts seconds back to days: 2592000 / 86400 = 30.
    adm.SetArchivePeriod(period_->Value() / 86400);
    adm.SetKeepLast(keepLast_->Value() / 86400);
    adm.SetNextArchive(FromQDateTime(nextDate_->date(), nextTime_->time()));
    adm.SetAutoArchive(auto_->isChecked());
  }
  void Save() override { owners_.archive->SaveSettings(); }

 private:
  void ShowPreview() {
    // The span comes from the widgets' unsaved values with the same day conversion as TakeOver.
    // Both ends are shown in the system locale's short format.
    const TArchiveSpan span =
        NextArchiveSpan(FromQDateTime(nextDate_->date(), nextTime_->time()), period_->Value() / 86400, keepLast_->Value() / 86400);
    const QLocale locale = QLocale::system();
    preview_->setText(locale.toString(ToQDateTime(span.from), QLocale::ShortFormat) + "  --  " +
                      locale.toString(ToQDateTime(span.to), QLocale::ShortFormat));
  }
  QCheckBox* auto_;
  QGroupBox* controls_;
  // A stepped editor on the time-span scale (up to 365 days) holding seconds.
  reports::ui::TLUDEdit* TimeSpanEdit(const char* name, int minPosition, double seconds) {
    // The editor is a child of the page, and both its range and its scale are set before the
    // value, so the value is placed on the time-span scale.
    auto* edit = new reports::ui::TLUDEdit(this);
    edit->setObjectName(name);
    edit->SetScale(reports::TScaleKind::kTimeSpan);
    edit->SetRange(minPosition, reports::kResetIntervalMaxPosition);
    edit->SetValue(seconds);
    return edit;
  }

  reports::ui::TLUDEdit* period_;
  reports::ui::TLUDEdit* keepLast_;
  QDateEdit* nextDate_;
  QTimeEdit* nextTime_;
  QLabel* preview_;
};

// ---- "Language (Език)" ----

class TLanguagePage final : public TSettingsPage {
  // Translated under its own name, not the base class's.
  Q_DECLARE_TR_FUNCTIONS(app::TLanguagePage)

 public:
  TLanguagePage(const TSettingsOwners& owners, QWidget* parent) : TSettingsPage(owners, parent) {
    setObjectName("tsLanguage");
    QGroupBox* box = nullptr;
    // Deliberately not translated: each language is named in both.
    language_ = RadioGroup(this, tr(" Program interface language: "), "rgLanguage",
                           {QString::fromUtf8("Bulgarian (Български)"), QString::fromUtf8("English (Английски)")},
                           &box);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addWidget(Note(tr("Language will not change until the program is restarted."), this));
    layout->addStretch(1);
    // The translation in force reads the built-in "Error" differently.
    const bool translated = QCoreApplication::translate("TWindowQuestions", "Error") != QLatin1String("Error");
    // A translation in force selects Bulgarian (id 0), otherwise English (id 1). The radio shows
    // the running language, not a choice stored for the next start.
    Choose(language_, translated ? 0 : 1);
  }
  QString Title() const override { return QString::fromUtf8("Language (Език)"); }
  int Rank() const override { return 30; }
  void TakeOver() override {}
  void Save() override {
    // Only the program file is written; the running interface is not changed.
    WriteLanguageChoice(owners_.programFile,
                        language_->checkedId() == 0 ? TLanguage::kBulgarian : TLanguage::kEnglish);
  }

 private:
  QButtonGroup* language_;
};

}  // namespace

const std::vector<TPageFactory>& SettingsDialogPages() {
  // This is a function-local static, built on the first call and then returned by reference to
  // every caller. A factory that returns null leaves its page out; for example, with no archive
  // owner there is no Archives page.
  static const std::vector<TPageFactory> pages{
      [](const TSettingsOwners& o, QWidget* p) -> TSettingsPage* {
        return o.role ? new TProgramRolePage(o, p) : nullptr;
      },
      [](const TSettingsOwners& o, QWidget* p) -> TSettingsPage* {
        return o.inserter && o.limits && o.global ? new TChargeAndBlockPage(o, p) : nullptr;
      },
      [](const TSettingsOwners& o, QWidget* p) -> TSettingsPage* {
        return o.archive ? new TArchivesPage(o, p) : nullptr;
      },
      [](const TSettingsOwners& o, QWidget* p) -> TSettingsPage* {
        return o.global ? new TShutdownPage(o, p) : nullptr;
      },
      [](const TSettingsOwners& o, QWidget* p) -> TSettingsPage* {
        // The Language page needs only the path of the program file.
        return o.programFile.empty() ? nullptr : new TLanguagePage(o, p);
      },
      [](const TSettingsOwners& o, QWidget* p) -> TSettingsPage* {
        // The Mail page needs both a store and a non-empty settings key, which its load and save
        // pass on.
        return o.store && !o.settingsKey.empty() ? new TMailPage(o, p) : nullptr;
      },
  };
  return pages;
}

TDlgFormSettings::TDlgFormSettings(const TSettingsOwners& owners, QWidget* parent)
    : QDialog(parent), owners_(owners) {
  setObjectName("TDlgFormSettings");
  setWindowTitle(tr("Settings"));
  // BuildPageFrame fills pages_ with the pages the factories created, and accept later hands that
  // same list to ApplyPages.
  tabs_ = BuildPageFrame(*this, "pcSettings", SettingsDialogPages(), owners_, pages_);
}

void TDlgFormSettings::accept() {
  // When ApplyPages returns false, the dialog stays open with the edits as they were.
  if (ApplyPages(pages_, owners_)) QDialog::accept();
}

}  // namespace app
