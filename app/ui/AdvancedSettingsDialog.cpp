/*
 * Builds the advanced settings dialog from pages that each edit the settings of one or more owner
 * objects reachable through TSettingsOwners. AdvancedSettingsDialogPages lists one factory per
 * page, and each factory creates its page only when the owners it needs are present. A page loads
 * its widgets from those owners or the ini store when built; TakeOver pushes widget values into
 * the owners, and Save writes them to the store, so Save relies on TakeOver having run first. The
 * dialog's accept closes only when ApplyPages succeeds. TAdvancedSettingsSession pauses the
 * receivers and halts the queues for as long as it exists and restores them when destroyed.
 */
#include "app/ui/AdvancedSettingsDialog.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/SettingsPages.h"
#include "archive/ADM.h"
#include "calls/AllowedHosts.h"
#include "calls/CallStreamProcessor.h"
#include "calls/InputBufferMonitor.h"
#include "calls/Inserter.h"
#include "calls/RDM.h"
#include "calls/Receivers.h"
#include "calls/SerialChannel.h"
#include "calls/SocketReceiverDM.h"
#include "pbx/DefinitySerialTerminalDM.h"
#include "pbx/ModemDM.h"
#include "pbx/SiemensTcpTerminalDM.h"
#include "calls/TcpChannel.h"
#include "reports/Directory.h"
#include "reports/Formats.h"
#include "reports/ui/LUDEdit.h"
#include "runtime/IniFile.h"

namespace app {
namespace {

// Upper bound for every delay spin box built by the modem page's delays lambda and by DelayForm.
constexpr int kMaxDelay = 99999999;  // eight digits

// Creates a named spin box with the given range; an empty suffix leaves the spin box's own suffix
// untouched.
QSpinBox* Spin(QWidget* parent, const char* name, int minimum, int maximum, const QString& suffix = {}) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(name);
  spin->setRange(minimum, maximum);
  if (!suffix.isEmpty()) spin->setSuffix(suffix);
  return spin;
}

QLineEdit* Edit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  return edit;
}

// The group box takes over the layout, so callers pass a fresh layout with no parent.
QGroupBox* Group(QWidget* parent, const QString& title, QLayout* layout) {
  auto* box = new QGroupBox(title, parent);
  box->setLayout(layout);
  return box;
}

// Seconds shown as time-span text ("1m,30s"); a plain number is seconds.
class TSecondsSpinBox final : public QSpinBox {
 public:
  using QSpinBox::QSpinBox;

 protected:
  // The value is whole seconds, shown through reports::TimeSpanText.
  QString textFromValue(int value) const override { return QString::fromStdString(reports::TimeSpanText(value)); }
  // A plain integer is taken as seconds and clamped into the range, so "40000" with range 1..32000
  // gives 32000. Other text is read as time-span text and clamped the same way; text that is
  // neither keeps the current value instead of resetting it.
  int valueFromText(const QString& text) const override {
    bool number = false;
    const int raw = text.trimmed().toInt(&number);
    if (number) return std::clamp(raw, minimum(), maximum());
    const std::optional<long long> seconds = reports::ReadTimeSpanText(text.toStdString());
    return seconds ? static_cast<int>(std::clamp<long long>(*seconds, minimum(), maximum())) : value();
  }
  // Any text is accepted while typing, because valueFromText decides later whether it is a number,
  // a time span or neither.
  QValidator::State validate(QString&, int&) const override { return QValidator::Acceptable; }
};

// ---- "Receiver" ----

class TReceiverPage final : public TSettingsPage {
  // Translated under its own name, not the base class's.
  Q_DECLARE_TR_FUNCTIONS(app::TReceiverPage)

 public:
  // Each sub-tab is added only when its owner is present: the buffer tab needs both monitor and
  // inserter, and the stability tab needs the processor or the archive. The member pointers of a
  // tab that was not built stay null, and Validate, TakeOver and Save test them to decide what to
  // touch.
  TReceiverPage(const TSettingsOwners& owners, QWidget* parent) : TSettingsPage(owners, parent) {
    setObjectName("tsReceiver");
    QTabWidget* sub = MakeSubPages(this, "pcReceiver");
    if (owners.serialReceiver) {
      serial_ = new TSerialPortFields("Receiver", sub);
      serial_->Load(owners.serialReceiver->ComPort());
      sub->addTab(serial_, tr("Serial Interface"));
    }
    if (owners.socketReceiver) sub->addTab(MakeTcpPage(sub), tr("TCP/IP Interface"));
    if (owners.monitor && owners.inserter) sub->addTab(MakeBufferPage(sub), tr("Buffer"));
    if (owners.processor || owners.archive) sub->addTab(MakeStabilityPage(sub), tr("Stability"));
  }
  // Mirrors the tab conditions of the constructor, so the page is created only when at least one
  // of its tabs would exist.
  static bool Shown(const TSettingsOwners& o) {
    return o.serialReceiver || o.socketReceiver || (o.monitor && o.inserter) || o.processor || o.archive;
  }
  QString Title() const override { return tr("Receiver"); }
  int Rank() const override { return 20; }
  // Returns the first error found as text, or an empty string when the page is good; the serial
  // fields are checked first, and allowed hosts only in server mode.
  QString Validate() override {
    if (serial_) {
      if (const QString error = serial_->Check(kForReceiver); !error.isEmpty()) return error;
    }
    // Only a listening receiver lets peers in; a bad list would shut them all out.
    if (server_ && server_->isChecked()) {
      const QString bad = BadAllowedHosts();
      if (!bad.isEmpty()) return tr("Please, correct the allowed hosts for receiver:") + "\n" + bad;
    }
    return {};
  }

  // monitor_ is set only while building the buffer tab and restart_ only on the stability tab's
  // processor part, so each test stands for the whole group of widgets it guards.
  void TakeOver() override {
    if (monitor_) {
      owners_.monitor->SetPauseKB(pauseKB_->value());
      owners_.monitor->SetResumeKB(resumeKB_->value());
      owners_.inserter->SetCapacity(maxRecords_->value());
      // Makes the spin box parse text typed but not yet committed, so value() on the next line
      // includes the user's last edit.
      maxDelay_->interpretText();
      owners_.inserter->SetInterval(maxDelay_->value());
    }
    if (restart_) {
      // The time-span editor returns a fractional value, rounded to the nearest whole second here.
      owners_.processor->SetRestartInterval(static_cast<int>(std::lround(restart_->Value())));
      owners_.processor->SetSyncSystemTime(syncTime_->isChecked());
      // The megabyte count is widened to 64 bits before multiplying, so large entries up to 100000
      // do not overflow int; 0, shown as "No limit", stays 0.
      owners_.processor->SetInvalidDailyLimit(static_cast<std::uint64_t>(invalidLimit_->value()) * calls::kMegabyte);
      owners_.processor->SetLowDiskThreshold(static_cast<std::uint64_t>(lowDisk_->value()) * calls::kMegabyte);
    }
    if (pauseForArchives_) owners_.archive->SetPauseReceiver(pauseForArchives_->isChecked());
    if (serial_) {
      // A port takes a new name and line settings only when it opens.
      calls::TRDM& receiver = *owners_.serialReceiver;
      // The new values reach the port only through the callback handed to Reconfigure, which
      // captures the fields by reference.
      receiver.Reconfigure([&] { serial_->TakeOver(receiver.ComPort()); });
    }
    if (server_) {
      calls::TSocketReceiverDM& receiver = *owners_.socketReceiver;
      // Mode, address, port, connection limit and silent-replacement time are all handed over in
      // one Reconfigure callback.
      receiver.Reconfigure([&] {
        const bool server = server_->isChecked();
        receiver.SetServerMode(server);
        receiver.SetHostAndPort(address_->text().trimmed().toStdString(), port_->value());
        receiver.SetMaxConnections(connections_->value());
        receiver.SetReplaceSilentAfter(replaceSilent_->value());
      });
      // Hidden in client mode: a list that is not good there keeps the old one.
      if (BadAllowedHosts().isEmpty()) receiver.SetAllowedHosts(allowedHosts_->text().toStdString());
    }
  }

  // Pause and resume sizes, restart interval and time sync are read back from the owners, so they
  // match the dialog only after TakeOver; the invalid-data limit and low-disk threshold are
  // written straight from the spin boxes in megabytes.
  void Save() override {
    runtime::TIBIniFile& store = *owners_.store;
    if (monitor_) {
      store.WriteInteger(calls::kReceiverSection, "pause_buffer_KB", owners_.monitor->GetPauseKB());
      store.WriteInteger(calls::kReceiverSection, "resume_buffer_KB", owners_.monitor->GetResumeKB());
      owners_.inserter->WriteSettings();
    }
    if (pauseForArchives_) owners_.archive->SaveSettings();
    if (serial_) owners_.serialReceiver->SaveSettings();
    if (restart_) {
      store.WriteInteger(calls::kReceiverSection, "restart_receiver", owners_.processor->RestartInterval());
      store.WriteBool(calls::kReceiverSection, "sync_system_time", owners_.processor->SyncSystemTime());
      store.WriteInteger(calls::kReceiverSection, "invalid_limit_MB", invalidLimit_->value());
      store.WriteInteger(calls::kReceiverSection, "low_disk_MB", lowDisk_->value());
    }
    if (server_) owners_.socketReceiver->SaveSettings();
  }

 private:
  // Building this tab sets server_, which Validate, TakeOver and Save use as the sign that the TCP
  // tab exists.
  QWidget* MakeTcpPage(QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName("tsTcpInterface");
    const calls::TSocketReceiverDM& receiver = *owners_.socketReceiver;
    connections_ = Spin(page, "seConnections", 1, 32000);
    connections_->setValue(receiver.MaxConnections());
    maxLabel_ = new QLabel(tr("max."), page);
    connectionsLabel_ = new QLabel(tr("Connections:"), page);
    address_ = Edit(page, "edIpAddress");
    address_->setText(QString::fromStdString(receiver.Host()));
    addressLabel_ = new QLabel(tr("IP Address:"), page);
    // 0 to 86400 seconds, a day at most; 0 is shown as "never".
    replaceSilent_ = Spin(page, "seReplaceSilentAfter", 0, 86400, tr(" s."));
    replaceSilent_->setSpecialValueText(tr("never"));
    replaceSilent_->setValue(receiver.ReplaceSilentAfter());
    replaceSilent_->setToolTip(tr("When every connection is taken, a new one from an allowed host replaces the "
                                  "connection that has been silent at least this long (a PBX that restarted "
                                  "without closing its connection)."));
    replaceSilentLabel_ = new QLabel(tr("Replace a silent connection after:"), page);
    port_ = Spin(page, "sePort", kMinTcpPort, kMaxTcpPort);
    // A stored port outside kMinTcpPort..kMaxTcpPort is clamped into the spin box's range before
    // being shown.
    port_->setValue(std::clamp(receiver.Port(), kMinTcpPort, kMaxTcpPort));

    allowedHosts_ = Edit(page, "edAllowedHosts");
    allowedHosts_->setText(QString::fromStdString(receiver.AllowedHosts().Text()));
    allowedHosts_->setPlaceholderText(tr("anyone"));
    allowedHosts_->setToolTip(tr("Addresses and networks separated by commas, e.g. 192.168.1.20, 10.1.0.0/16, "
                                 "fd00::/8. Empty: anyone may connect."));
    allowedHostsLabel_ = new QLabel(tr("Allowed hosts:"), page);
    allowedHostsCheck_ = new QLabel(page);
    allowedHostsCheck_->setObjectName("lbAllowedHostsCheck");
    allowedHostsCheck_->setWordWrap(true);

    auto* grid = new QGridLayout;
    grid->addWidget(connectionsLabel_, 0, 0);
    grid->addWidget(connections_, 0, 1);
    grid->addWidget(maxLabel_, 0, 2);
    grid->addWidget(addressLabel_, 1, 0);
    grid->addWidget(address_, 1, 1, 1, 2);
    grid->addWidget(new QLabel(tr("Port:"), page), 2, 0);
    grid->addWidget(port_, 2, 1);
    grid->addWidget(allowedHostsLabel_, 3, 0);
    grid->addWidget(allowedHosts_, 3, 1, 1, 2);
    grid->addWidget(allowedHostsCheck_, 4, 1, 1, 2);
    grid->addWidget(replaceSilentLabel_, 5, 0);
    grid->addWidget(replaceSilent_, 5, 1);
    grid->setColumnStretch(1, 1);

    server_ = new QRadioButton(tr("Server (The PBX connects to it)"), page);
    server_->setObjectName("rbServer");
    client_ = new QRadioButton(tr("Client (Connects to the PBX)"), page);
    client_->setObjectName("rbClient");
    auto* mode = new QVBoxLayout;
    mode->addWidget(server_);
    mode->addWidget(client_);
    (receiver.ServerMode() ? server_ : client_)->setChecked(true);

    auto* test = new QPushButton(tr("Test connection"), page);
    test->setObjectName("ReceiverTcpTestConnection");
    auto* result = new QLabel(page);
    result->setObjectName("ReceiverTcpTestResult");
    result->setWordWrap(true);
    // The test uses the values now in the widgets, not the receiver's stored settings, so a
    // connection can be tried before pressing OK.
    connect(test, &QPushButton::clicked, page, [this, result] {
      result->setText(TestTcpConnection(server_->isChecked(), address_->text(), port_->value()));
    });
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(test);
    testRow->addWidget(result, 1);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Group(page, tr(" Server settings "), grid));
    layout->addWidget(Group(page, tr(" Application acts as a "), mode));
    layout->addLayout(testRow);
    layout->addStretch(1);
    // Run once before connecting toggled, so the first visibility of the server-only fields
    // matches the loaded mode.
    FollowMode();
    // Only server_ is watched: both radio buttons share a parent and are auto-exclusive, so
    // checking client_ unchecks server_ and fires this too.
    connect(server_, &QRadioButton::toggled, page, [this] { FollowMode(); });
    connect(allowedHosts_, &QLineEdit::textChanged, page, [this] { ShowAllowedHostsCheck(); });
    return page;
  }

  // What is wrong with the items of the allowed hosts the receiver would
  // leave out, one line each; empty when every item is good.
  QString BadAllowedHosts() const {
    QStringList bad;
    const calls::TAllowedHosts hosts(allowedHosts_->text().toStdString());
    for (const calls::TBadHostItem& item : hosts.Bad()) {
      const QString quoted = "\"" + QString::fromStdString(item.item) + "\"";
      if (item.error == calls::THostItemError::kPrefixTooLong) {
        // A colon anywhere in the item marks it as IPv6, which sets the prefix limit to 128
        // instead of 32.
        const bool ipv6 = item.item.find(':') != std::string::npos;
        bad << tr("%1 has a prefix longer than its address (at most /%2).").arg(quoted).arg(ipv6 ? 128 : 32);
      } else {
        bad << tr("%1 is neither an address nor a network.").arg(quoted);
      }
    }
    return bad.join("\n");
  }

  // Shows the bad items when there are any, otherwise tells whether an empty list lets anyone in
  // or a filled one limits connections to the listed hosts.
  void ShowAllowedHostsCheck() {
    const QString bad = BadAllowedHosts();
    if (!bad.isEmpty()) {
      allowedHostsCheck_->setText(bad);
    } else if (allowedHosts_->text().trimmed().isEmpty()) {
      allowedHostsCheck_->setText(tr("Anyone may connect."));
    } else {
      allowedHostsCheck_->setText(tr("Only these hosts may connect."));
    }
  }

  // In client mode the connection limit, silent-replacement time and allowed hosts are hidden, and
  // the address field means the PBX's address rather than the local listening address.
  void FollowMode() {
    const bool server = server_->isChecked();
    connectionsLabel_->setVisible(server);
    connections_->setVisible(server);
    maxLabel_->setVisible(server);
    // A server listens at the address (every interface when it is empty).
    address_->setPlaceholderText(server ? tr("every interface") : QString());
    address_->setToolTip(server ? tr("The address of this computer to listen on; empty: every interface.")
                                : tr("The PBX's address."));
    replaceSilentLabel_->setVisible(server);
    replaceSilent_->setVisible(server);
    allowedHostsLabel_->setVisible(server);
    allowedHosts_->setVisible(server);
    allowedHostsCheck_->setVisible(server);
    ShowAllowedHostsCheck();
  }

  // Sets monitor_, the flag TakeOver and Save test for this tab. Buffer limits run from 1 to 1024
  // KB, the call count from 1 to 32000, and the delay from 1 to 32000 seconds shown as time-span
  // text.
  QWidget* MakeBufferPage(QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName("tsBuffer");
    monitor_ = owners_.monitor;
    pauseKB_ = Spin(page, "sePauseBuffer", 1, 1024, tr(" KBytes."));
    pauseKB_->setValue(owners_.monitor->GetPauseKB());
    resumeKB_ = Spin(page, "seResumeBuffer", 1, 1024, tr(" KBytes."));
    resumeKB_->setValue(owners_.monitor->GetResumeKB());
    maxRecords_ = Spin(page, "seMaxRecords", 1, 32000, tr(" calls."));
    maxRecords_->setValue(owners_.inserter->Capacity());
    maxDelay_ = new TSecondsSpinBox(page);
    maxDelay_->setObjectName("seMaxDelay");
    maxDelay_->setRange(1, 32000);
    maxDelay_->setValue(owners_.inserter->Interval());
    auto* input = new QFormLayout;
    input->addRow(tr("Pause receiver when buffer grows above:"), pauseKB_);
    input->addRow(tr("Resume receiver when buffer drops below:"), resumeKB_);
    auto* deferred = new QFormLayout;
    deferred->addRow(tr("Maximum data before writing to database:"), maxRecords_);
    deferred->addRow(tr("Maximum delay before writing to database:"), maxDelay_);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Group(page, tr(" Input buffer settings "), input));
    layout->addWidget(Group(page, tr(" Deferred database access "), deferred));
    layout->addStretch(1);
    return page;
  }

  // The processor part and the archive checkbox are built independently, each only when its owner
  // exists, so restart_ and pauseForArchives_ can be null apart from each other.
  QWidget* MakeStabilityPage(QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName("tsStability");
    auto* layout = new QVBoxLayout(page);
    if (owners_.processor) {
      restart_ = new reports::ui::TLUDEdit(page);
      restart_->setObjectName("seRestartReceiver");
      restart_->SetScale(reports::TScaleKind::kTimeSpan);
      restart_->SetRange(10, reports::kResetIntervalMaxPosition);
      restart_->SetValue(owners_.processor->RestartInterval());
      restart_->setMinimumWidth(110);
      syncTime_ = new QCheckBox(tr("Adjust system time when PBX sends its own time."), page);
      syncTime_->setObjectName("cbSyncSystemTime");
      syncTime_->setChecked(owners_.processor->SyncSystemTime());
      auto* row = new QHBoxLayout;
      row->addWidget(new QLabel(tr("Restart receiver after"), page));
      row->addWidget(restart_);
      row->addWidget(new QLabel(tr("of inactivity."), page));
      row->addStretch(1);
      layout->addLayout(row);
      layout->addWidget(syncTime_);
      invalidLimit_ = Spin(page, "seInvalidLimit", 0, 100000, tr(" MB"));
      invalidLimit_->setSpecialValueText(tr("No limit"));
      // Bytes are shown as whole megabytes; integer division drops any remainder below one
      // megabyte.
      invalidLimit_->setValue(static_cast<int>(owners_.processor->InvalidDailyLimit() / calls::kMegabyte));
      lowDisk_ = Spin(page, "seLowDisk", 0, 10000000, tr(" MB"));
      lowDisk_->setSpecialValueText(tr("Never"));
      lowDisk_->setValue(static_cast<int>(owners_.processor->LowDiskThreshold() / calls::kMegabyte));
      auto* files = new QFormLayout;
      files->addRow(tr("Most unrecognised data kept a day (invalid.txt):"), invalidLimit_);
      files->addRow(tr("Warn when free disk space drops below:"), lowDisk_);
      layout->addWidget(Group(page, tr(" Files and disk "), files));
    }
    if (owners_.archive) {
      pauseForArchives_ = new QCheckBox(tr("Pause receiver while creating/importing archives."), page);
      pauseForArchives_->setObjectName("cbPauseReceiverForArchives");
      pauseForArchives_->setChecked(owners_.archive->Settings().pauseReceiver);
      layout->addWidget(pauseForArchives_);
    }
    layout->addStretch(1);
    return page;
  }

  // Every pointer stays null unless its tab was built, which the page's other methods rely on.
  TSerialPortFields* serial_ = nullptr;
  QRadioButton* server_ = nullptr;
  QRadioButton* client_ = nullptr;
  QSpinBox* connections_ = nullptr;
  QLabel* connectionsLabel_ = nullptr;
  QLabel* maxLabel_ = nullptr;
  QLineEdit* address_ = nullptr;
  QLabel* addressLabel_ = nullptr;
  QSpinBox* replaceSilent_ = nullptr;
  QLabel* replaceSilentLabel_ = nullptr;
  QSpinBox* port_ = nullptr;
  QLineEdit* allowedHosts_ = nullptr;
  QLabel* allowedHostsLabel_ = nullptr;
  QLabel* allowedHostsCheck_ = nullptr;
  calls::TInputBufferMonitor* monitor_ = nullptr;
  QSpinBox* pauseKB_ = nullptr;
  QSpinBox* resumeKB_ = nullptr;
  QSpinBox* maxRecords_ = nullptr;
  TSecondsSpinBox* maxDelay_ = nullptr;
  reports::ui::TLUDEdit* restart_ = nullptr;
  QCheckBox* syncTime_ = nullptr;
  QSpinBox* invalidLimit_ = nullptr;
  QSpinBox* lowDisk_ = nullptr;
  QCheckBox* pauseForArchives_ = nullptr;
};

// ---- "Modem" ----

class TModemPage final : public TSettingsPage {
  // Translated under its own name, not the base class's.
  Q_DECLARE_TR_FUNCTIONS(app::TModemPage)

 public:
  // Needs owners.modem to be non-null, which the factory checks before creating the page.
  TModemPage(const TSettingsOwners& owners, QWidget* parent) : TSettingsPage(owners, parent) {
    setObjectName("tsModem");
    pbx::TModemDM& modem = *owners.modem;
    const pbx::TModemSettings& s = modem.ModemSettings();
    QTabWidget* sub = MakeSubPages(this, "pcModem");

    // Block/Unblock Commands
    auto* commands = new QWidget(sub);
    commands->setObjectName("tsModemCommands");
    blockExt_ = Edit(commands, "edBlockExtCommand");
    unblockExt_ = Edit(commands, "edUnblockExtCommand");
    blockPin_ = Edit(commands, "edBlockPinCommand");
    unblockPin_ = Edit(commands, "edUnblockPinCommand");
    blockExt_->setText(QString::fromStdString(s.blockExtCommand));
    unblockExt_->setText(QString::fromStdString(s.unblockExtCommand));
    blockPin_->setText(QString::fromStdString(s.blockPinCommand));
    unblockPin_->setText(QString::fromStdString(s.unblockPinCommand));
    auto* form = new QFormLayout;
    form->addRow(tr("Block extension:"), blockExt_);
    form->addRow(tr("Unblock extension:"), unblockExt_);
    form->addRow(tr("Block PIN code:"), blockPin_);
    form->addRow(tr("Unblock PIN code:"), unblockPin_);
    throughTerminal_ = new QRadioButton(tr("Log in through terminal (Definity only)."), commands);
    throughTerminal_->setObjectName("rbPinThroughTerminal");
    throughModem_ = new QRadioButton(tr("Use modem commands."), commands);
    throughModem_->setObjectName("rbPinThroughModem");
    (s.pinThroughModem ? throughModem_ : throughTerminal_)->setChecked(true);
    auto* approach = new QVBoxLayout;
    approach->addWidget(throughTerminal_);
    approach->addWidget(throughModem_);
    auto* commandsLayout = new QVBoxLayout(commands);
    commandsLayout->addWidget(Group(commands, tr(" Commands: "), form));
    commandsLayout->addWidget(
        Note(tr("* Use the 'n' letter to denote the place where the extension or PIN code number should appear "
                "e.g.: 12,3n,4"),
             commands));
    commandsLayout->addWidget(Group(commands, tr(" PIN code (un)blocking approach: "), approach));
    commandsLayout->addStretch(1);
    // Run once before connecting toggled, so the PIN command fields start enabled or disabled to
    // match the loaded approach.
    FollowApproach();
    connect(throughModem_, &QRadioButton::toggled, this, [this] { FollowApproach(); });
    sub->addTab(commands, tr("Block/Unblock Commands"));

    serial_ = new TSerialPortFields("Modem", sub);
    serial_->Load(modem.SerialChannel().Driver());
    sub->addTab(serial_, tr("Serial Interface"));

    // Subtle Settings
    auto* subtle = new QWidget(sub);
    subtle->setObjectName("tsModemSubtle");
    // Each tuple gives the member to fill, the object name, the caption and the starting text; the
    // new edit is written into the member through the pointer, so the members are set by the time
    // the constructor ends.
    auto edits = [&](std::initializer_list<std::tuple<QLineEdit**, const char*, QString, std::string>> items) {
      auto* layout = new QFormLayout;
      for (const auto& [edit, name, caption, value] : items) {
        *edit = Edit(subtle, name);
        (*edit)->setText(QString::fromStdString(value));
        layout->addRow(caption, *edit);
      }
      return layout;
    };
    // Same pattern for delay spin boxes, each ranged from 0 to kMaxDelay milliseconds.
    auto delays = [&](std::initializer_list<std::tuple<QSpinBox**, const char*, QString, int>> items) {
      auto* layout = new QFormLayout;
      for (const auto& [spin, name, caption, value] : items) {
        *spin = Spin(subtle, name, 0, kMaxDelay);
        (*spin)->setValue(value);
        layout->addRow(caption, *spin);
      }
      return layout;
    };
    auto* answers = edits({{&answerRoger_, "edAnswerRoger", tr("Confirmation:"), s.answerRoger},
                           {&answerSuccess_, "edAnswerSuccess", tr("Success:"), s.answerSuccess},
                           {&answerFailure_, "edAnswerFailure", tr("Failure:"), s.answerFailure},
                           {&answerOther_, "edAnswerOther", tr("Reserved:"), s.answerOther}});
    auto* strings = edits({{&cmdInit_, "edCmdInit", tr("Init:"), s.cmdInit},
                           {&cmdSend_, "edCmdSend", tr("Send:"), s.cmdSend},
                           {&cmdStop_, "edCmdStop", tr("Stop:"), s.cmdStop},
                           {&cmdRecover_, "edCmdRecover", tr("Recover:"), s.cmdRecover}});
    // The connect delay comes from the modem object itself rather than the settings struct, and
    // TakeOver writes it back with its own setter.
    auto* times = delays({{&connectDelay_, "seConnectDelay", tr("Connect:"), modem.ConnectDelay()},
                          {&rogerTimeout_, "seRogerTimeout", tr("Confirmation:"), s.rogerTimeout},
                          {&answerTimeout_, "seAnswerTimeout", tr("Answer:"), s.answerTimeout},
                          {&recoverDelay_, "seRecoverDelay", tr("Recover:"), s.recoverDelay}});
    auto* columns = new QHBoxLayout;
    auto* leftColumn = new QVBoxLayout;
    leftColumn->addWidget(Group(subtle, tr(" Device Answers "), answers));
    leftColumn->addWidget(Group(subtle, tr(" Control Strings "), strings));
    leftColumn->addStretch(1);
    auto* rightColumn = new QVBoxLayout;
    rightColumn->addWidget(Group(subtle, tr(" Response Delays (ms) "), times));
    rightColumn->addStretch(1);
    columns->addLayout(leftColumn, 1);
    columns->addLayout(rightColumn, 1);
    subtle->setLayout(columns);
    sub->addTab(subtle, tr("Subtle Settings"));
  }
  QString Title() const override { return tr("Modem"); }
  int Rank() const override { return 0; }
  // Only the serial fields can fail on this page.
  QString Validate() override { return serial_->Check(kForModem); }

  void TakeOver() override {
    pbx::TModemDM& modem = *owners_.modem;
    // A copy of the current settings is edited and set back whole, so settings not on this page
    // keep their values.
    pbx::TModemSettings s = modem.ModemSettings();
    auto text = [](const QLineEdit* edit) { return edit->text().toStdString(); };
    s.answerRoger = text(answerRoger_);
    s.answerSuccess = text(answerSuccess_);
    s.answerFailure = text(answerFailure_);
    s.answerOther = text(answerOther_);
    s.cmdInit = text(cmdInit_);
    s.cmdSend = text(cmdSend_);
    s.cmdStop = text(cmdStop_);
    s.cmdRecover = text(cmdRecover_);
    modem.SetConnectDelay(connectDelay_->value());
    s.rogerTimeout = rogerTimeout_->value();
    s.answerTimeout = answerTimeout_->value();
    s.recoverDelay = recoverDelay_->value();
    s.blockExtCommand = text(blockExt_);
    s.unblockExtCommand = text(unblockExt_);
    s.blockPinCommand = text(blockPin_);
    s.unblockPinCommand = text(unblockPin_);
    s.pinThroughModem = throughModem_->isChecked();
    modem.SetModemSettings(s);
    serial_->TakeOver(modem.SerialChannel().Driver());
  }
  void Save() override { owners_.modem->SaveSettings(); }

 private:
  // Only the PIN commands depend on the approach; the extension commands stay editable in both
  // modes.
  void FollowApproach() {
    blockPin_->setEnabled(throughModem_->isChecked());
    unblockPin_->setEnabled(throughModem_->isChecked());
  }

  // Left uninitialised here because the constructor sets every one of them.
  QLineEdit *blockExt_, *unblockExt_, *blockPin_, *unblockPin_;
  QRadioButton *throughTerminal_, *throughModem_;
  TSerialPortFields* serial_;
  QLineEdit *answerRoger_, *answerSuccess_, *answerFailure_, *answerOther_;
  QLineEdit *cmdInit_, *cmdSend_, *cmdStop_, *cmdRecover_;
  QSpinBox *connectDelay_, *rogerTimeout_, *answerTimeout_, *recoverDelay_;
};


// A number typed into a text field, or the old value when it is not one.
int NumberOr(const QLineEdit* edit, int old) {
  // Surrounding blanks are ignored, so " 12 " gives 12, while "12a" or an empty field gives the
  // old value.
  bool ok = false;
  const int value = edit->text().trimmed().toInt(&ok);
  return ok ? value : old;
}

// The same builder as the modem page's delays lambda, shared by the Definity and Siemens pages:
// named spin boxes from 0 to kMaxDelay written into the given members.
QFormLayout* DelayForm(QWidget* parent, std::initializer_list<std::tuple<QSpinBox**, const char*, QString, int>> items) {
  auto* layout = new QFormLayout;
  for (const auto& [spin, name, caption, value] : items) {
    *spin = Spin(parent, name, 0, kMaxDelay);
    (*spin)->setValue(value);
    layout->addRow(caption, *spin);
  }
  return layout;
}

// ---- "Definity Terminal" ----

class TDefinityPage final : public TSettingsPage {
  // Translated under its own name, not the base class's.
  Q_DECLARE_TR_FUNCTIONS(app::TDefinityPage)

 public:
  // Needs owners.definity to be non-null, which the factory checks before creating the page.
  TDefinityPage(const TSettingsOwners& owners, QWidget* parent) : TSettingsPage(owners, parent) {
    setObjectName("tsDefinity");
    pbx::TDefinitySerialTerminalDM& terminal = *owners.definity;
    const pbx::TDefinitySettings& s = terminal.DefinitySettings();
    QTabWidget* sub = MakeSubPages(this, "pcDefinity");
    auto* general = new QWidget(sub);
    general->setObjectName("tsDefinityGeneral");
    login_ = Edit(general, "edDefinityLogin");
    login_->setText(QString::fromStdString(s.loginName));
    password_ = PasswordEdit(general, "edDefinityPassword", !terminal.LoginPassword().empty());
    blockingCor_ = Edit(general, "edBlockingCor");
    blockingCor_->setText(QString::number(s.blockingCor));
    unblockingCor_ = Edit(general, "edUnblockingCor");
    unblockingCor_->setText(QString::number(s.unblockingCor));
    auto* strings = new QFormLayout;
    strings->addRow(tr("Username:"), login_);
    strings->addRow(tr("Password:"), password_);
    strings->addRow(tr("Blocking COR:"), blockingCor_);
    strings->addRow(tr("Default un- blocking COR:"), unblockingCor_);
    auto* delays = DelayForm(general, {{&connectDelay_, "seDefinityConnectDelay", tr("Connect:"), terminal.ConnectDelay()},
                                       {&loginDelay_, "seDefinityLoginDelay", tr("Login/Init:"), s.loginDelay},
                                       {&commandDelay_, "seDefinityCommandDelay", tr("Command:"), s.commandDelay}});
    // Passing general installs this row as the tab's layout; the two columns share its width 3 to
    // 2.
    auto* columns = new QHBoxLayout(general);
    auto* left = new QVBoxLayout;
    left->addWidget(Group(general, tr(" Control Strings "), strings));
    // The text keeps its own line breaks.
    left->addWidget(new QLabel(tr("Blocking and unblocking of PIN codes\nis achieved through changing their\nCORs "
                                  "(Codes of Restriction)"),
                               general));
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(Group(general, tr(" Response Delays (ms) "), delays));
    right->addStretch(1);
    columns->addLayout(left, 3);
    columns->addLayout(right, 2);
    sub->addTab(general, tr("General Settings"));
    serial_ = new TSerialPortFields("Terminal", sub);
    serial_->Load(terminal.SerialChannel().Driver());
    sub->addTab(serial_, tr("Serial Interface"));
  }
  QString Title() const override { return tr("Definity Terminal"); }
  int Rank() const override { return 5; }
  QString Validate() override { return serial_->Check(kForTerminal); }
  void TakeOver() override {
    pbx::TDefinitySerialTerminalDM& terminal = *owners_.definity;
    pbx::TDefinitySettings s = terminal.DefinitySettings();
    s.loginName = login_->text().toStdString();
    // An empty password field keeps the stored password, so the password is replaced only when
    // something is typed.
    if (!password_->text().isEmpty()) terminal.SetLoginPassword(password_->text().toStdString());
    // A COR that is not a number keeps its previous value instead of being zeroed.
    s.blockingCor = NumberOr(blockingCor_, s.blockingCor);
    s.unblockingCor = NumberOr(unblockingCor_, s.unblockingCor);
    terminal.SetConnectDelay(connectDelay_->value());
    s.loginDelay = loginDelay_->value();
    s.commandDelay = commandDelay_->value();
    terminal.SetDefinitySettings(s);
    serial_->TakeOver(terminal.SerialChannel().Driver());
  }
  void Save() override { owners_.definity->SaveSettings(); }

 private:
  QLineEdit *login_, *password_, *blockingCor_, *unblockingCor_;
  QSpinBox *connectDelay_, *loginDelay_, *commandDelay_;
  TSerialPortFields* serial_;
};

// ---- "Siemens Terminal" ----

class TSiemensPage final : public TSettingsPage {
  // Translated under its own name, not the base class's.
  Q_DECLARE_TR_FUNCTIONS(app::TSiemensPage)

 public:
  // Needs owners.siemens to be non-null, which the factory checks before creating the page; the
  // terminal talks TCP, so this page has no serial tab.
  TSiemensPage(const TSettingsOwners& owners, QWidget* parent) : TSettingsPage(owners, parent) {
    setObjectName("tsSiemens");
    pbx::TSiemensTcpTerminalDM& terminal = *owners.siemens;
    const pbx::TSiemensSettings& s = terminal.SiemensSettings();
    QTabWidget* sub = MakeSubPages(this, "pcSiemens");
    auto* general = new QWidget(sub);
    general->setObjectName("tsSiemensGeneral");
    address_ = Edit(general, "edSiemensAddress");
    address_->setText(QString::fromStdString(terminal.TcpChannel().Address()));
    port_ = Spin(general, "seSiemensPort", kMinTcpPort, kMaxTcpPort);
    port_->setValue(std::clamp(terminal.TcpChannel().Port(), kMinTcpPort, kMaxTcpPort));
    auto* server = new QFormLayout;
    server->addRow(tr("IP Address:"), address_);
    server->addRow(tr("Port:"), port_);
    auto* test = new QPushButton(tr("Test connection"), general);
    test->setObjectName("SiemensTestConnection");
    auto* result = new QLabel(general);
    result->setObjectName("SiemensTestResult");
    result->setWordWrap(true);
    // Tested in client mode, since the PBX acts as the server here.
    connect(test, &QPushButton::clicked, this,
            [this, result] { result->setText(TestTcpConnection(false, address_->text(), port_->value())); });
    server->addRow(test, result);
    login_ = Edit(general, "edSiemensLogin");
    login_->setText(QString::fromStdString(s.loginName));
    password_ = PasswordEdit(general, "edSiemensPassword", !terminal.LoginPassword().empty());
    maxList_ = Edit(general, "edMaxListNumber");
    maxList_->setText(QString::number(s.maxListNumber));
    auto* strings = new QFormLayout;
    strings->addRow(tr("Username:"), login_);
    strings->addRow(tr("Password:"), password_);
    strings->addRow(tr("Max. list number:"), maxList_);
    auto* delays = DelayForm(general, {{&connectDelay_, "seSiemensConnectDelay", tr("Connect:"), terminal.ConnectDelay()},
                                       {&loginDelay_, "seSiemensLoginDelay", tr("Login/Init:"), s.loginDelay},
                                       {&commandDelay_, "seSiemensCommandDelay", tr("Command:"), s.commandDelay},
                                       {&iterationDelay_, "seSiemensIterationDelay", tr("List iteration:"),
                                        s.iterationDelay}});
    // Created without a parent and added into the tab's layout below the server group at the end
    // of the constructor.
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(Group(general, tr(" Control Strings "), strings));
    left->addWidget(
        new QLabel(tr("Blocking and unblocking of PIN codes is\nachieved through assigning codes to PBX slots."), general));
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(Group(general, tr(" Response Delays (ms) "), delays));
    right->addStretch(1);
    columns->addLayout(left, 3);
    columns->addLayout(right, 2);
    auto* layout = new QVBoxLayout(general);
    layout->addWidget(Group(general, tr(" The PBX acts as a TCP server at: "), server));
    layout->addLayout(columns);
    sub->addTab(general, tr("General Settings"));
  }
  QString Title() const override { return tr("Siemens Terminal"); }
  int Rank() const override { return 6; }
  void TakeOver() override {
    pbx::TSiemensTcpTerminalDM& terminal = *owners_.siemens;
    pbx::TSiemensSettings s = terminal.SiemensSettings();
    // The address is trimmed so stray blanks from typing are not kept.
    terminal.TcpChannel().SetAddress(address_->text().trimmed().toStdString());
    terminal.TcpChannel().SetPort(port_->value());
    s.loginName = login_->text().toStdString();
    if (!password_->text().isEmpty()) terminal.SetLoginPassword(password_->text().toStdString());
    s.maxListNumber = NumberOr(maxList_, s.maxListNumber);
    terminal.SetConnectDelay(connectDelay_->value());
    s.loginDelay = loginDelay_->value();
    s.commandDelay = commandDelay_->value();
    s.iterationDelay = iterationDelay_->value();
    terminal.SetSiemensSettings(s);
  }
  void Save() override { owners_.siemens->SaveSettings(); }

 private:
  QLineEdit *address_, *login_, *password_, *maxList_;
  QSpinBox *port_, *connectDelay_, *loginDelay_, *commandDelay_, *iterationDelay_;
};


// ---- "Reports" ----

class TReportsPage final : public TSettingsPage {
  // Translated under its own name, not the base class's.
  Q_DECLARE_TR_FUNCTIONS(app::TReportsPage)

 public:
  // The format strings are read from the store directly, since the report window reads them from
  // there when it opens.
  TReportsPage(const TSettingsOwners& owners, QWidget* parent) : TSettingsPage(owners, parent) {
    setObjectName("tsReports");
    runtime::TIBIniFile& store = *owners.store;
    QTabWidget* sub = MakeSubPages(this, "pcReports");

    auto* formats = new QWidget(sub);
    formats->setObjectName("tsCustomFormats");
    dateTime_ = Edit(formats, "edDateTimeFormat");
    dateTime_->setText(QString::fromStdString(store.ReadString(kSection, reports::kDateTimeFormatKey, "")));
    timeSpan_ = Edit(formats, "edTimeSpanFormat");
    timeSpan_->setText(QString::fromStdString(store.ReadString(kSection, reports::kTimeSpanFormatKey, "")));
    auto group = [formats](const QString& title, QLineEdit* edit, const QString& help) {
      auto* layout = new QVBoxLayout;
      layout->addWidget(edit);
      layout->addWidget(new QLabel(help, formats));
      return Group(formats, title, layout);
    };
    auto* left = new QVBoxLayout;
    left->addWidget(group(tr(" Custom Date/Time Format "), dateTime_,
                          tr("Leave empty to use default.\n  \nExamples:\n  yyyy-mm-dd hh-nn-ss - sql date/time\n"
                             "  dd.mmm.yyyy - long date only")));
    left->addWidget(group(tr(" Custom Time Span Format "), timeSpan_,
                          tr("Leave empty to use smart format (2m,47s)\n  \nExamples:\n  hh:nn:ss - classic time\n"
                             "  s - number of seconds")));
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(
        tr("Format Characters:\n  y = year\n  m = month\n  d = day\n  h = hour\n  n = minute\n  s = second"), formats));
    right->addStretch(1);
    // Money: the system's currency format, or decimals and a symbol of one's own.
    auto* moneyLayout = new QGridLayout;
    moneyDecimals_ = new QComboBox(formats);
    moneyDecimals_->setObjectName("cbMoneyDecimals");
    // Item data -1 stands for the system's currency format and 0 to 4 for a fixed number of
    // decimals.
    moneyDecimals_->addItem(tr("The system's currency format"), -1);
    for (int d = 0; d <= 4; ++d) moneyDecimals_->addItem(QString::number(d), d);
    const int decimals = store.ReadInteger(kSection, "money_decimals", -1);
    // The stored value is clamped into -1..4 before the lookup, so 7 selects "4" and -5 selects
    // the system format; a missing item would fall back to index 0.
    moneyDecimals_->setCurrentIndex(std::max(0, moneyDecimals_->findData(std::clamp(decimals, -1, 4))));
    currencySymbol_ = Edit(formats, "edCurrencySymbol");
    currencySymbol_->setText(QString::fromStdString(store.ReadString(kSection, "currency_symbol", "")));
    moneyLayout->addWidget(new QLabel(tr("Decimals:"), formats), 0, 0);
    moneyLayout->addWidget(moneyDecimals_, 0, 1);
    moneyLayout->addWidget(new QLabel(tr("Currency symbol:"), formats), 1, 0);
    moneyLayout->addWidget(currencySymbol_, 1, 1);
    moneyExample_ = new QLabel(formats);
    moneyExample_->setObjectName("lblMoneyExample");
    moneyLayout->addWidget(moneyExample_, 2, 0, 1, 2);
    moneyLayout->setColumnStretch(1, 1);
    left->addWidget(Group(formats, tr(" Money "), moneyLayout));
    // The symbol field is enabled only with a fixed decimal count. The example is made by
    // installing the chosen format globally, formatting 1234.5 and then putting the saved format
    // back, so the preview never changes the program's format before TakeOver.
    auto showMoney = [this] {
      const bool own = moneyDecimals_->currentData().toInt() >= 0;
      currencySymbol_->setEnabled(own);
      const reports::TMoneyFormat chosen = ChosenMoney();
      const reports::TMoneyFormat saved = reports::MoneyFormat();
      reports::SetMoneyFormat(chosen);
      moneyExample_->setText(tr("Example: %1").arg(QString::fromStdString(reports::MoneyText(1234.5))));
      reports::SetMoneyFormat(saved);
    };
    connect(moneyDecimals_, &QComboBox::currentIndexChanged, this, showMoney);
    connect(currencySymbol_, &QLineEdit::textChanged, this, showMoney);
    showMoney();
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 3);
    columns->addLayout(right, 1);
    auto* formatsLayout = new QVBoxLayout(formats);
    formatsLayout->addLayout(columns);
    formatsLayout->addWidget(Note(tr("* Changes will take effect after the report interface is restarted."), formats));
    formatsLayout->addStretch(1);
    sub->addTab(formats, tr("Custom Formats"));

    auto* refresh = new QWidget(sub);
    refresh->setObjectName("tsAutoRefresh");
    const int stored = store.ReadInteger(kSection, reports::kAutoRefreshKey, reports::kAutoRefreshDefault);
    auto* boxes = new QVBoxLayout;
    const QStringList captions{tr("Report interface startup."), tr("Changing report type."),
                               tr("Switching details and totals."), tr("Print preview or export.")};
    for (int i = 0; i < captions.size(); ++i) {
      auto* box = new QCheckBox(captions[i], refresh);
      box->setObjectName(QString("cbAutoRefresh_%1").arg(i));
      // Bit i of the stored mask checks box i; for example 5 sets bits 0 and 2, checking the first
      // and third boxes.
      box->setChecked((stored & (1 << i)) != 0);
      refreshBoxes_.push_back(box);
      boxes->addWidget(box);
    }
    auto* refreshLayout = new QVBoxLayout(refresh);
    refreshLayout->addWidget(Group(refresh, tr(" Auto refresh report on "), boxes));
    refreshLayout->addWidget(Note(tr("* Changes will take effect after the report interface is restarted."), refresh));
    refreshLayout->addStretch(1);
    sub->addTab(refresh, tr("Auto Refresh"));
  }
  QString Title() const override { return tr("Reports"); }
  int Rank() const override { return 30; }
  // The formats are read by the report window when it opens; money shows
  // the new way at once.
  void TakeOver() override { reports::SetMoneyFormat(ChosenMoney()); }
  void Save() override {
    runtime::TIBIniFile& store = *owners_.store;
    int sum = 0;
    // Rebuilds the mask the constructor read, bit i for box i; checking the first and fourth boxes
    // gives 1 + 8 = 9.
    for (size_t i = 0; i < refreshBoxes_.size(); ++i) sum += refreshBoxes_[i]->isChecked() ? 1 << i : 0;
    store.WriteString(kSection, reports::kDateTimeFormatKey, dateTime_->text().toStdString());
    store.WriteString(kSection, reports::kTimeSpanFormatKey, timeSpan_->text().toStdString());
    store.WriteInteger(kSection, reports::kAutoRefreshKey, sum);
    // -1 is written when the system's currency format is chosen, which the constructor reads back
    // as that same choice.
    store.WriteInteger(kSection, "money_decimals", moneyDecimals_->currentData().toInt());
    store.WriteString(kSection, "currency_symbol", currencySymbol_->text().trimmed().toStdString());
  }

 private:
  // Combines the chosen decimals and symbol with the system locale's money format through
  // reports::MoneyFormatOfSettings.
  reports::TMoneyFormat ChosenMoney() const {
    return reports::MoneyFormatOfSettings(moneyDecimals_->currentData().toInt(),
                                          currencySymbol_->text().toStdString(), reports::SystemLocaleMoney());
  }
  static constexpr const char* kSection = reports::kReportSection;
  QLineEdit* dateTime_;
  QLineEdit* timeSpan_;
  QComboBox* moneyDecimals_ = nullptr;
  QLineEdit* currencySymbol_ = nullptr;
  QLabel* moneyExample_ = nullptr;
  std::vector<QCheckBox*> refreshBoxes_;
};

}  // namespace

// Built once on first call and then shared; each factory returns nullptr when the owners its page
// needs are missing.
const std::vector<TPageFactory>& AdvancedSettingsDialogPages() {
  static const std::vector<TPageFactory> pages{
      [](const TSettingsOwners& o, QWidget* p) -> TSettingsPage* {
        return TReceiverPage::Shown(o) ? new TReceiverPage(o, p) : nullptr;
      },
      [](const TSettingsOwners& o, QWidget* p) -> TSettingsPage* {
        return o.reportWindow ? new TReportsPage(o, p) : nullptr;
      },
      [](const TSettingsOwners& o, QWidget* p) -> TSettingsPage* { return o.modem ? new TModemPage(o, p) : nullptr; },
      [](const TSettingsOwners& o, QWidget* p) -> TSettingsPage* {
        return o.definity ? new TDefinityPage(o, p) : nullptr;
      },
      [](const TSettingsOwners& o, QWidget* p) -> TSettingsPage* {
        return o.siemens ? new TSiemensPage(o, p) : nullptr;
      },
  };
  return pages;
}

TDlgFormAdvancedSettings::TDlgFormAdvancedSettings(const TSettingsOwners& owners, QWidget* parent)
    : QDialog(parent), owners_(owners) {
  setObjectName("TDlgFormAdvancedSettings");
  setWindowTitle(tr("Advanced Settings"));
  // BuildPageFrame fills pages_ with the created pages and returns the tab widget that holds them.
  tabs_ = BuildPageFrame(*this, "pcAdvancedSettings", AdvancedSettingsDialogPages(), owners_, pages_);
}

void TDlgFormAdvancedSettings::accept() {
  // The dialog stays open when ApplyPages reports failure, so the user can correct the values.
  if (ApplyPages(pages_, owners_)) QDialog::accept();
}

// Receivers are paused with this session as the argument, and each non-null queue is halted; null
// queues are skipped.
TAdvancedSettingsSession::TAdvancedSettingsSession(calls::TReceivers* receivers, std::vector<pbx::TCDM*> queues)
    : receivers_(receivers) {
  if (receivers_) receivers_->PauseReceivers(true, this);
  for (pbx::TCDM* queue : queues) {
    if (!queue) continue;
    // The queue's halted state is recorded before halting it, so the destructor restores a queue
    // that was already halted as halted.
    queues_.emplace_back(queue, queue->Halted());
    queue->SetHalted(true);
  }
}

TAdvancedSettingsSession::~TAdvancedSettingsSession() {
  // Each queue gets back the state it had before the session and stores it; a failing store does
  // not stop the remaining queues or the resume below.
  for (auto [queue, halted] : queues_) {
    queue->SetHalted(halted);
    try {
      queue->StoreHalted();
    } catch (...) {
      // The store reports its own write failures; a destructor never throws.
    }
  }
  // Receivers resume last, with the same argument they were paused with.
  if (receivers_) receivers_->PauseReceivers(false, this);
}

}  // namespace app
