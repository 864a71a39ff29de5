/*
 * Runs a six-page wizard that connects call collection to a telephone exchange: welcome,
 * connection, raw-data format, tariff, administrator password and first stored call. The wizard
 * registers a TRawCollector as an operator sink. The receivers' raw bytes gather there under a
 * mutex, and a timer on the main thread moves them into received_ and emits ReceivedChanged; the
 * connection and first-call pages append the new bytes to their panes. The connection page
 * switches the chosen receiver on, the format page ranks formats against received_ and stores the
 * chosen one, the tariff and password pages write through the links, and the first-call page polls
 * the inserter's count and reads the newest CALL row back. ShowAtStart decides whether to offer
 * the wizard, and done records a finished run in the settings.
 */
#include "app/ui/SetupAssistant.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "app/AccessLevel.h"
#include "app/SettingsPages.h"
#include "app/ui/SettingsWidgets.h"
#include "calls/ActiveFormat.h"
#include "calls/CallString.h"
#include "calls/FormatMatch.h"
#include "calls/FormatPresets.h"
#include "calls/Inserter.h"
#include "calls/RDM.h"
#include "calls/Receivers.h"
#include "calls/SchemaLibrary.h"
#include "calls/SocketReceiverDM.h"
#include "calls/ui/CallStringSchemaWindow.h"
#include "common/DateTime.h"
#include "db/Database.h"
#include "reports/Formats.h"
#include "runtime/IniFile.h"
#include "runtime/OperatorMessages.h"
#include "runtime/OperatorQuestions.h"
#include "tariff/TariffManager.h"
#include "tariff/ui/TariffScriptWindow.h"

namespace app::ui {

namespace {

// Pages poll their status at this interval; the raw-data timer runs three times as often, every
// 100 ms.
constexpr int kRefreshMs = 300;
// The format preview reads at most this many calls, and its label shows 20+ once it reaches the
// limit.
constexpr int kShownCalls = 20;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Raw bytes as the raw-data pane shows them: one byte, one character.
QString RawText(std::string_view bytes) {
  // Latin-1 maps each byte 0 to 255 to the character with the same code, so no byte is lost or
  // merged, whatever encoding the exchange prints.
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Counts line ends of any style: every \n and every \r, minus one for each \r\n pair, so such a
// pair counts once. For a\r\nb\n that is 2 + 1 − 1 = 2; for a\rb\r it is 0 + 2 − 0 = 2. An
// unfinished last line adds nothing.
std::size_t LineCount(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
         static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r')) -
         [&] {
           std::size_t pairs = 0;
           for (std::size_t i = 0; i + 1 < text.size(); ++i) pairs += text[i] == '\r' && text[i + 1] == '\n';
           return pairs;
         }();
}

// The calls the schema reads from the capture, scanned as the processor
// scans the stream: a call moves past its record, anything else one byte on.
std::vector<calls::TCallData> ReadCalls(std::string_view capture, const std::string& schemaText, int limit) {
  std::vector<calls::TCallData> found;
  calls::TCallString schema;
  // A schema that does not load, or whose record length is 0, yields no calls; the length check
  // also keeps the loop below from stepping by zero.
  if (!schema.LoadSchema(schemaText) || schema.RecordLength() == 0) return found;
  calls::TCallData call;
  for (std::size_t at = 0; at < capture.size() && static_cast<int>(found.size()) < limit;) {
    // Parse gets its own copy of the position, one past at, so the loop alone decides the step: a
    // whole record after a match, one byte otherwise. With record length 60, a match at 0 makes
    // the next try start at 60.
    std::size_t position = at + 1;
    if (schema.Parse(capture, position, call)) {
      found.push_back(call);
      at += schema.RecordLength();
    } else {
      ++at;
    }
  }
  return found;
}

// An absent value gives an empty cell, so missing fields show blank rather than zero.
QString Optional(const std::optional<std::string>& value) { return value ? Q(*value) : QString(); }
QString Optional(const std::optional<int>& value) { return value ? QString::number(*value) : QString(); }

// The fields of calls as rows of a table: when, how long, number, extension,
// PIN code, trunk, type, charge.
void ShowCalls(QTableWidget* table, const std::vector<calls::TCallData>& found) {
  table->setRowCount(static_cast<int>(found.size()));
  for (int row = 0; row < static_cast<int>(found.size()); ++row) {
    const calls::TCallData& call = found[static_cast<std::size_t>(row)];
    // The charge is raw charge plus VAT, with an absent part counted as 0: raw 1.20 and VAT 0.24
    // show MoneyText(1.44), and raw 1.20 alone shows 1.20. If both are absent, the cell stays
    // empty.
    const QString charge = call.RawCharge || call.Vat
                               ? Q(reports::MoneyText(call.RawCharge.value_or(0) + call.Vat.value_or(0)))
                               : QString();
    const QString cells[] = {Q(common::FormatDateTime(call.DateTime)),
                             call.Duration ? Q(reports::TimeSpanText(*call.Duration)) : QString(),
                             Optional(call.Phone),
                             Optional(call.Extension),
                             Optional(call.PinCode),
                             Optional(call.Trunk),
                             Optional(call.CallType),
                             charge};
    // The 8 cells match the 8 columns CallTable creates; each row gets new items, which the table
    // takes ownership of.
    for (int column = 0; column < 8; ++column) table->setItem(row, column, new QTableWidgetItem(cells[column]));
  }
}

QTableWidget* CallTable(const char* name, QWidget* parent) {
  auto* table = new QTableWidget(0, 8, parent);
  table->setObjectName(name);
  table->setHorizontalHeaderLabels({TSetupAssistant::tr("Date and time"), TSetupAssistant::tr("Duration"),
                                    TSetupAssistant::tr("Number"), TSetupAssistant::tr("Extension"),
                                    TSetupAssistant::tr("PIN code"), TSetupAssistant::tr("Trunk"),
                                    TSetupAssistant::tr("Type"), TSetupAssistant::tr("Charge")});
  // Read-only, no selection and one text line per row: the table only displays calls, and its last
  // column stretches to the full width.
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionMode(QAbstractItemView::NoSelection);
  table->verticalHeader()->hide();
  table->setWordWrap(false);
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table->horizontalHeader()->setStretchLastSection(true);
  return table;
}

QLabel* Wrapped(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  return label;
}

QPlainTextEdit* RawPane(const char* name, QWidget* parent) {
  auto* pane = new QPlainTextEdit(parent);
  pane->setObjectName(name);
  pane->setReadOnly(true);
  pane->setLineWrapMode(QPlainTextEdit::NoWrap);
  pane->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // The pane keeps at most 500 lines and drops the oldest ones, so a long capture does not make it
  // grow further.
  pane->setMaximumBlockCount(500);
  return pane;
}

// ---- Welcome ----

class TWelcomePage final : public QWizardPage {
  Q_DECLARE_TR_FUNCTIONS(app::ui::TSetupAssistant)

 public:
  // Text only: this page leaves isComplete at its default, so Next is always open.
  explicit TWelcomePage(QWidget* parent) : QWizardPage(parent) {
    setObjectName("pgWelcome");
    setTitle(tr("Welcome to Dialtrove"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Wrapped(
        tr("This assistant connects Dialtrove to your telephone exchange (PBX) and takes you to the "
           "first stored call:"),
        this));
    layout->addWidget(Wrapped(tr("1. The connection: the serial port or the TCP/IP address the PBX prints its "
                                 "call records to. You try it and see the lines the PBX sends.\n"
                                 "2. The raw-data format: which layout the PBX prints. Dialtrove tries every "
                                 "format it knows on the lines received, or you write one.\n"
                                 "3. The tariff that prices the calls.\n"
                                 "4. The administrator password.\n"
                                 "5. The first call: make a short call and see it stored."),
                              this));
    layout->addWidget(Wrapped(tr("You can run the assistant again later under Tools, Setup Assistant...; "
                                 "every choice can also be changed in its own window."),
                              this));
    layout->addStretch(1);
  }
};

// ---- Connection ----

class TConnectionPage final : public QWizardPage {
  Q_DECLARE_TR_FUNCTIONS(app::ui::TSetupAssistant)

 public:
  // The page keeps the wizard for its links and for the received text it shares; the links decide
  // which connection kinds can be chosen.
  TConnectionPage(TSetupAssistant& wizard, QWidget* parent) : QWizardPage(parent), wizard_(wizard) {
    setObjectName("pgConnection");
    setTitle(tr("Connection to the PBX"));
    setSubTitle(tr("Where does the PBX send its call records? Choose, then \"Test connection\" and make a "
                   "short call: its record should appear below."));
    const TSetupAssistantLinks& links = wizard.Links();
    auto* layout = new QVBoxLayout(this);
    auto* kinds = new QHBoxLayout;
    tcp_ = new QRadioButton(tr("TCP/IP (network)"), this);
    tcp_->setObjectName("rbTcp");
    serial_ = new QRadioButton(tr("Serial port"), this);
    serial_->setObjectName("rbSerial");
    kinds->addWidget(tcp_);
    kinds->addWidget(serial_);
    kinds->addStretch(1);
    layout->addLayout(kinds);

    // Stack index 0 is the TCP box and index 1 the serial fields, the order ShowKind depends on.
    stack_ = new QStackedWidget(this);
    auto* tcpBox = new QWidget(stack_);
    auto* form = new QFormLayout(tcpBox);
    form->setContentsMargins(0, 0, 0, 0);
    mode_ = new QComboBox(tcpBox);
    mode_->setObjectName("cbTcpMode");
    mode_->addItem(tr("The PBX connects to this computer (Dialtrove listens)"));
    mode_->addItem(tr("This computer connects to the PBX"));
    host_ = new QLineEdit(tcpBox);
    host_->setObjectName("edtHost");
    port_ = new QSpinBox(tcpBox);
    port_->setObjectName("sePort");
    port_->setRange(1, 65535);
    form->addRow(tr("Mode:"), mode_);
    hostLabel_ = new QLabel(tcpBox);
    form->addRow(hostLabel_, host_);
    form->addRow(tr("Port:"), port_);
    stack_->addWidget(tcpBox);
    serialFields_ = new TSerialPortFields("Setup", stack_);
    // The assistant's own test opens the receiver for real and shows what comes.
    serialFields_->testButton->hide();
    serialFields_->testResult->hide();
    stack_->addWidget(serialFields_);
    layout->addWidget(stack_);

    auto* testRow = new QHBoxLayout;
    test_ = new QPushButton(tr("Test connection"), this);
    test_->setObjectName("btnTestConnection");
    status_ = new QLabel(this);
    status_->setObjectName("lblConnectionStatus");
    status_->setWordWrap(true);
    testRow->addWidget(test_);
    testRow->addWidget(status_, 1);
    layout->addLayout(testRow);
    layout->addWidget(new QLabel(tr("Lines received:"), this));
    pane_ = RawPane("memReceived", this);
    layout->addWidget(pane_, 1);

    // Without a socket receiver the TCP fields keep their defaults and the TCP choice is disabled
    // below; the serial side works the same way.
    if (links.socket) {
      mode_->setCurrentIndex(links.socket->ServerMode() ? 0 : 1);
      host_->setText(Q(links.socket->Host()));
      port_->setValue(links.socket->Port());
    }
    if (links.serial) serialFields_->Load(links.serial->ComPort());
    // Serial is preselected when its receiver is active or paused, and TCP otherwise, even if the
    // socket receiver is missing and its button is disabled.
    const bool serialOn = links.serial && (links.serial->Active() || links.serial->Paused());
    (serialOn ? serial_ : tcp_)->setChecked(true);
    serial_->setEnabled(links.serial != nullptr);
    tcp_->setEnabled(links.socket != nullptr);
    // These are called by hand because the signal connections below do not exist yet, so the
    // setChecked above has not reached them.
    ShowKind();
    ShowMode();

    connect(tcp_, &QRadioButton::toggled, this, [this] { ShowKind(); });
    connect(mode_, &QComboBox::currentIndexChanged, this, [this] { ShowMode(); });
    connect(test_, &QPushButton::clicked, this, [this] { Test(); });
    // Appends only the bytes not shown yet: shown_ counts the bytes already appended, and a
    // received text shorter than that starts again from 0. Completeness is checked again because a
    // first line may just have arrived.
    connect(&wizard_, &TSetupAssistant::ReceivedChanged, this, [this] {
      const std::string received = wizard_.Received();
      if (received.size() < shown_) shown_ = 0;
      pane_->moveCursor(QTextCursor::End);
      pane_->insertPlainText(RawText(std::string_view(received).substr(shown_)));
      pane_->moveCursor(QTextCursor::End);
      shown_ = received.size();
      emit completeChanged();
    });
    // Status is polled every 300 ms rather than updated on a signal from the receivers.
    auto* timer = new QTimer(this);
    timer->setInterval(kRefreshMs);
    connect(timer, &QTimer::timeout, this, [this] { ShowStatus(); });
    timer->start();
  }

  // Next opens only after a test has run and at least one line end has arrived; a partial line
  // counts as none.
  bool isComplete() const override { return tested_ && LineCount(wizard_.Received()) > 0; }

  // Nothing is stored on leaving, because Test has already saved the receiver settings.
  bool validatePage() override { return true; }

  // "Test connection": the chosen receiver takes the values and opens, the
  // other one closes.
  void Test() {
    const TSetupAssistantLinks& links = wizard_.Links();
    // Without the receivers object nothing happens and tested_ stays false.
    if (!links.receivers) return;
    if (serial_->isChecked()) {
      if (!links.serial) return;
      // The serial fields are checked before anything is switched, so a bad value leaves both
      // receivers as they were.
      const QString error = serialFields_->Check(kForReceiver);
      if (!error.isEmpty()) {
        if (links.questions) links.questions->Error(error.toStdString());
        return;
      }
      // The other receiver is switched off first, so only the chosen one stays on. The chosen
      // receiver then takes the fields inside Reconfigure, saves them and is switched on.
      if (links.socket) links.socket->Switch(false);
      links.serial->Reconfigure([&] { serialFields_->TakeOver(links.serial->ComPort()); });
      links.serial->SaveSettings();
      links.receivers->SwitchSerial(true);
    } else {
      if (!links.socket) return;
      if (links.serial) links.serial->Switch(false);
      const bool server = mode_->currentIndex() == 0;
      links.socket->Reconfigure([&] {
        links.socket->SetServerMode(server);
        links.socket->SetHostAndPort(host_->text().trimmed().toStdString(), port_->value());
      });
      links.socket->SaveSettings();
      links.receivers->SwitchSocket(true);
    }
    // The page counts as tested whether or not the receiver actually opened; ShowStatus reports
    // what happened.
    tested_ = true;
    ShowStatus();
    emit completeChanged();
  }

 private:
  void ShowKind() { stack_->setCurrentIndex(tcp_->isChecked() ? 0 : 1); }
  void ShowMode() {
    const bool server = mode_->currentIndex() == 0;
    hostLabel_->setText(server ? tr("Address of this computer (empty: every one):") : tr("Address of the PBX:"));
  }
  // Rebuilt on every tick: first the receiver part, then, once tested, the line count. Serial is
  // described when its radio is checked; otherwise the socket is, and with neither receiver the
  // receiver part stays empty.
  void ShowStatus() {
    const TSetupAssistantLinks& links = wizard_.Links();
    QString text;
    if (!tested_) {
      text = tr("Not tried yet.");
    } else if (serial_->isChecked() && links.serial) {
      text = links.serial->Active() ? tr("The serial port is open.") : tr("The serial port could not be opened: see the live log.");
    } else if (links.socket) {
      if (links.socket->ServerMode()) {
        text = links.socket->ConnectionCount() > 0
                   ? tr("Listening on port %1; the PBX is connected.").arg(links.socket->Port())
                   : tr("Listening on port %1; waiting for the PBX to connect.").arg(links.socket->Port());
      } else {
        text = links.socket->IsConnected() ? tr("Connected to the PBX.") : tr("Connecting to the PBX...");
      }
    }
    const std::size_t lines = LineCount(wizard_.Received());
    if (tested_) {
      text += QLatin1Char(' ') + (lines > 0 ? tr("Lines received: %1.").arg(lines)
                                             : tr("No line received yet: make a short call."));
    }
    status_->setText(text);
  }

  TSetupAssistant& wizard_;
  QRadioButton* tcp_;
  QRadioButton* serial_;
  QStackedWidget* stack_;
  QComboBox* mode_;
  QLabel* hostLabel_;
  QLineEdit* host_;
  QSpinBox* port_;
  TSerialPortFields* serialFields_;
  QPushButton* test_;
  QLabel* status_;
  QPlainTextEdit* pane_;
  // Bytes of the received text already in the pane.
  std::size_t shown_ = 0;
  // Set by the first Test and never reset.
  bool tested_ = false;
};

// ---- Format ----

class TFormatPage final : public QWizardPage {
  Q_DECLARE_TR_FUNCTIONS(app::ui::TSetupAssistant)

 public:
  TFormatPage(TSetupAssistant& wizard, QWidget* parent) : QWizardPage(parent), wizard_(wizard) {
    setObjectName("pgFormat");
    setTitle(tr("Raw-data format"));
    setSubTitle(tr("Every format Dialtrove knows was tried on the lines received; the best is chosen. Check "
                   "the fields it reads below, or write the format by hand."));
    auto* layout = new QVBoxLayout(this);
    fromList_ = new QRadioButton(tr("A known format:"), this);
    fromList_->setObjectName("rbKnownFormat");
    fromList_->setChecked(true);
    byHand_ = new QRadioButton(tr("Written by hand:"), this);
    byHand_->setObjectName("rbHandFormat");
    matches_ = new QTableWidget(0, 2, this);
    matches_->setObjectName("tblMatches");
    matches_->setHorizontalHeaderLabels({tr("Lines read"), tr("Format")});
    matches_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    matches_->setSelectionBehavior(QAbstractItemView::SelectRows);
    matches_->setSelectionMode(QAbstractItemView::SingleSelection);
    matches_->verticalHeader()->hide();
    matches_->setWordWrap(false);
    matches_->verticalHeader()->setDefaultSectionSize(matches_->fontMetrics().height() + 6);
    matches_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    matches_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    auto* hand = new QWidget(this);
    auto* handForm = new QFormLayout(hand);
    handForm->setContentsMargins(0, 0, 0, 0);
    name_ = new QLineEdit(tr("My PBX"), hand);
    name_->setObjectName("edtFormatName");
    text_ = new QLineEdit(hand);
    text_->setObjectName("edtFormatText");
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text_->setPlaceholderText(tr("for example (DAY:2)/(MONTH:2)/(YEAR:2) (HOUR:2):(MIN:2) (EXTENSION:5) (phone:20)\\r\\n"));
    auto* help = new QPushButton(tr("Language..."), hand);
    help->setObjectName("btnFormatHelp");
    auto* textRow = new QHBoxLayout;
    textRow->addWidget(text_, 1);
    textRow->addWidget(help);
    handForm->addRow(tr("Name:"), name_);
    handForm->addRow(tr("Format:"), textRow);
    fieldsLabel_ = new QLabel(this);
    fieldsLabel_->setObjectName("lblParsed");
    fieldsLabel_->setWordWrap(true);
    fields_ = CallTable("tblParsed", this);
    layout->addWidget(fromList_);
    layout->addWidget(matches_, 2);
    layout->addWidget(byHand_);
    layout->addWidget(hand);
    layout->addWidget(fieldsLabel_);
    layout->addWidget(fields_, 3);

    // Toggling the list choice, picking a row and typing a format each run Preview again; picking
    // a row or typing also moves the radio to that source.
    connect(fromList_, &QRadioButton::toggled, this, [this] { Preview(); });
    connect(matches_, &QTableWidget::currentCellChanged, this, [this] {
      // filling_ is set while initializePage rebuilds the table, so row changes during the fill
      // neither switch the radio nor preview a half-built table.
      if (!filling_) {
        fromList_->setChecked(true);
        Preview();
      }
    });
    connect(text_, &QLineEdit::textEdited, this, [this] {
      byHand_->setChecked(true);
      Preview();
    });
    connect(help, &QPushButton::clicked, this, [this] {
      if (wizard_.Links().questions) wizard_.Links().questions->Information(calls::CallStringSchemaHelpText());
    });
  }

  // Rebuilt on every entry to the page, so the ranking follows the lines received so far.
  // Candidates come first from the database's format list, then from presets whose names that list
  // lacks, then from the format in force if no candidate has its text.
  void initializePage() override {
    const TSetupAssistantLinks& links = wizard_.Links();
    candidates_.clear();
    listed_.clear();
    if (links.database) {
      try {
        for (const calls::TSchemaRow& row : calls::TSchemaLibrary(*links.database).List()) {
          candidates_.push_back({row.name, row.text});
          listed_.insert(row.name);
        }
      } catch (const std::exception& error) {
        // A database error is shown but does not stop the page: the presets still serve as
        // candidates.
        if (links.questions) links.questions->Error(std::string("Database error with message:\n") + error.what());
      }
    }
    for (const calls::TFormatPreset& preset : calls::FormatPresets()) {
      // A database row hides a preset with the same name, so the stored version of that name is
      // the one ranked.
      if (!listed_.count(std::string(preset.name))) {
        candidates_.push_back({std::string(preset.name), std::string(preset.text)});
      }
    }
    // The format in force is a candidate too, the built-in default among them.
    const std::string inForce = links.schemaHolder ? links.schemaHolder->GetSchemaText() : calls::CanonicalDefaultSchema();
    if (std::none_of(candidates_.begin(), candidates_.end(),
                     [&](const calls::TFormatCandidate& c) { return c.text == inForce; })) {
      candidates_.push_back({tr("The built-in default").toStdString(), inForce});
    }
    // The first entry of the ranking is treated as the best: it is the row selected below and the
    // one the source choice looks at.
    ranking_ = calls::MatchFormats(wizard_.Received(), candidates_);
    filling_ = true;
    matches_->setRowCount(static_cast<int>(ranking_.size()));
    for (int row = 0; row < static_cast<int>(ranking_.size()); ++row) {
      const calls::TFormatMatch& match = ranking_[static_cast<std::size_t>(row)];
      auto* share = new QTableWidgetItem(Q(calls::ShareText(match)) + " %");
      share->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      matches_->setItem(row, 0, share);
      matches_->setItem(row, 1, new QTableWidgetItem(Q(match.name)));
    }
    filling_ = false;
    // The row is selected after filling_ is cleared, so any row change it causes goes through the
    // normal handler.
    if (!ranking_.empty()) matches_->selectRow(0);
    // Then the source is settled. The list wins when there is no ranking, when the best match
    // reads a line, or when no hand text exists. If the best match reads no line, hand-written
    // wins regardless, even with empty text. Example: best match 0 lines and empty hand text, so
    // the first line checks the list and the second switches to hand.
    fromList_->setChecked(ranking_.empty() || ranking_.front().parsedLines > 0 || text_->text().isEmpty());
    if (!ranking_.empty() && ranking_.front().parsedLines == 0) {
      byHand_->setChecked(true);
    }
    // Called explicitly because the radio may not have changed, and toggled fires only on a
    // change.
    Preview();
  }

  // Next needs the chosen format to read at least one call from the lines received.
  bool isComplete() const override { return readCalls_ > 0; }

  bool validatePage() override {
    const TSetupAssistantLinks& links = wizard_.Links();
    std::string name;
    std::string text;
    if (byHand_->isChecked()) {
      // A hand-written format is checked together with the names already listed; on an error
      // nothing is stored and the page stays. Otherwise CheckSchemaEdit supplies the name and text
      // to use.
      std::vector<std::string> others(listed_.begin(), listed_.end());
      const calls::TSchemaEditCheck check =
          calls::CheckSchemaEdit(name_->text().toStdString(), text_->text().toStdString(), others);
      if (!check.error.empty()) {
        if (links.questions) links.questions->Error(check.error);
        return false;
      }
      name = check.row.name;
      text = check.row.text;
    } else {
      const calls::TFormatCandidate* chosen = Chosen();
      // With no selected row, or a row whose name has no candidate, the page stays.
      if (!chosen) return false;
      name = chosen->name;
      text = chosen->text;
    }
    try {
      // A ready or hand-written format joins the list, so the formats window
      // marks it as the one in force.
      if (links.database && !listed_.count(name) && text != calls::CanonicalDefaultSchema()) {
        db::TTransaction transaction(*links.database, db::kReadCommitted);
        db::TStatement insert(transaction, "insert into CALL_STRING_SCHEMA (NAME, TEXT) values (:NAME, :TEXT)");
        insert.Set("NAME", name).Set("TEXT", text);
        insert.Execute();
        transaction.Commit();
        // Recorded so that a retry, after SetSchema refuses, does not insert the same row again.
        listed_.insert(name);
      }
    } catch (const std::exception& error) {
      if (links.questions) links.questions->Error(std::string("Database error with message:\n") + error.what());
      return false;
    }
    // The page is left only when a schema holder exists and accepts the text; without one, Next is
    // always refused.
    return links.schemaHolder && links.schemaHolder->SetSchema(text, true);
  }

  // For tests: the name of the format chosen in the list.
  QTableWidget* Matches() const { return matches_; }

 private:
  // Maps the selected row to its candidate by name, because the ranking holds names and the
  // candidates hold the texts; the first candidate with that name is returned.
  const calls::TFormatCandidate* Chosen() const {
    const int row = matches_->currentRow();
    if (row < 0 || row >= static_cast<int>(ranking_.size())) return nullptr;
    const std::string& name = ranking_[static_cast<std::size_t>(row)].name;
    for (const calls::TFormatCandidate& candidate : candidates_) {
      if (candidate.name == name) return &candidate;
    }
    return nullptr;
  }

  // Takes the hand text when that radio is checked, otherwise the selected candidate's text,
  // otherwise nothing. readCalls_ drives isComplete, so the signal at the end refreshes Next.
  void Preview() {
    std::string text;
    if (byHand_->isChecked()) {
      text = text_->text().toStdString();
    } else if (const calls::TFormatCandidate* chosen = Chosen()) {
      text = chosen->text;
    }
    calls::TCallString schema;
    // An empty text is never loaded, and a schema with record length 0 counts as invalid, as in
    // ReadCalls.
    const bool valid = !text.empty() && schema.LoadSchema(text) && schema.RecordLength() > 0;
    const std::vector<calls::TCallData> found = valid ? ReadCalls(wizard_.Received(), text, kShownCalls) : std::vector<calls::TCallData>{};
    readCalls_ = static_cast<int>(found.size());
    ShowCalls(fields_, found);
    if (!valid) {
      fieldsLabel_->setText(text.empty() ? tr("Choose a format or write one.") : tr("This is not a valid format."));
    } else if (found.empty()) {
      fieldsLabel_->setText(tr("This format reads no call from the lines received."));
    } else {
      // Reaching kShownCalls shows 20+, because ReadCalls stopped counting there.
      fieldsLabel_->setText(tr("Calls this format reads from the lines received: %1. Check the fields:")
                                .arg(found.size() >= static_cast<std::size_t>(kShownCalls)
                                         ? QStringLiteral("%1+").arg(kShownCalls)
                                         : QString::number(found.size())));
    }
    emit completeChanged();
  }

  TSetupAssistant& wizard_;
  QRadioButton* fromList_;
  QRadioButton* byHand_;
  QTableWidget* matches_;
  QLineEdit* name_;
  QLineEdit* text_;
  QLabel* fieldsLabel_;
  QTableWidget* fields_;
  std::vector<calls::TFormatCandidate> candidates_;
  std::vector<calls::TFormatMatch> ranking_;
  // Names in the database's format list, plus any that validatePage inserted.
  std::set<std::string> listed_;
  int readCalls_ = 0;
  bool filling_ = false;
};

// ---- Tariff ----

class TTariffPage final : public QWizardPage {
  Q_DECLARE_TR_FUNCTIONS(app::ui::TSetupAssistant)

 public:
  TTariffPage(TSetupAssistant& wizard, QWidget* parent) : QWizardPage(parent), wizard_(wizard) {
    setObjectName("pgTariff");
    setTitle(tr("Tariff"));
    setSubTitle(tr("The tariff script prices every call as it is stored."));
    auto* layout = new QVBoxLayout(this);
    keep_ = new QRadioButton(tr("Keep the tariff in force"), this);
    keep_->setObjectName("rbKeepTariff");
    fromTemplate_ = new QRadioButton(tr("Start from the template: an example rule to adapt under Database, "
                                        "Tariffs... (calls it does not match are stored unpriced)"),
                                     this);
    fromTemplate_->setObjectName("rbTemplateTariff");
    empty_ = new QRadioButton(tr("Leave the tariff empty"), this);
    empty_->setObjectName("rbEmptyTariff");
    warning_ = Wrapped(tr("Without a tariff every call is stored unpriced: its charge stays empty, reports show "
                          "no money and no money limit is charged or blocked. Calls can be priced later with "
                          "\"Re-price\" in the tariff window."),
                       this);
    warning_->setObjectName("lblUnpricedWarning");
    warning_->setStyleSheet("QLabel { color: #a00000; font-weight: bold; }");
    layout->addWidget(keep_);
    layout->addWidget(fromTemplate_);
    layout->addWidget(empty_);
    layout->addWidget(warning_);
    layout->addStretch(1);
    // The warning is visible only while the empty choice is checked.
    for (QRadioButton* button : {keep_, fromTemplate_, empty_}) {
      connect(button, &QRadioButton::toggled, this, [this] { warning_->setVisible(empty_->isChecked()); });
    }
  }

  // A script that fails to load counts as none. Keep is offered only when the script contains a
  // character other than space, tab, CR or LF; otherwise it is hidden and the template is
  // preselected.
  void initializePage() override {
    std::string script;
    try {
      if (wizard_.Links().tariffHolder) script = wizard_.Links().tariffHolder->LoadTariffScript();
    } catch (const std::exception&) {
      // Shown as empty; the choice below decides.
    }
    const bool any = script.find_first_not_of(" \t\r\n") != std::string::npos;
    keep_->setVisible(any);
    (any ? keep_ : fromTemplate_)->setChecked(true);
    // Set explicitly, because setChecked above may not toggle empty_, and then its handler does
    // not run.
    warning_->setVisible(empty_->isChecked());
  }

  bool validatePage() override {
    const TSetupAssistantLinks& links = wizard_.Links();
    // Keeping the script, or having no tariff holder, writes nothing. Otherwise the template or an
    // empty script replaces the current one; if that fails, the page stays.
    if (keep_->isChecked() || !links.tariffHolder) return true;
    try {
      links.tariffHolder->ApplyTariffScript(fromTemplate_->isChecked() ? tariff::TTariffManager::TemplateText()
                                                                       : std::string());
    } catch (const std::exception& error) {
      if (links.questions) links.questions->Error(std::string("Database error with message:\n") + error.what());
      return false;
    }
    return true;
  }

 private:
  TSetupAssistant& wizard_;
  QRadioButton* keep_;
  QRadioButton* fromTemplate_;
  QRadioButton* empty_;
  QLabel* warning_;
};

// ---- Administrator password ----

class TPasswordPage final : public QWizardPage {
  Q_DECLARE_TR_FUNCTIONS(app::ui::TSetupAssistant)

 public:
  TPasswordPage(TSetupAssistant& wizard, QWidget* parent) : QWizardPage(parent), wizard_(wizard) {
    setObjectName("pgPassword");
    setTitle(tr("Administrator password"));
    setSubTitle(tr("The administrator level changes settings, formats and tariffs and may close the program. "
                   "Choose its password; the standard user level keeps an empty one until you set it under "
                   "Tools, Access Level..."));
    auto* form = new QFormLayout(this);
    current_ = new QLineEdit(this);
    current_->setObjectName("edtCurrentPassword");
    current_->setEchoMode(QLineEdit::Password);
    password_ = new QLineEdit(this);
    password_->setObjectName("edtNewPassword");
    password_->setEchoMode(QLineEdit::Password);
    confirm_ = new QLineEdit(this);
    confirm_->setObjectName("edtConfirmPassword");
    confirm_->setEchoMode(QLineEdit::Password);
    currentLabel_ = new QLabel(tr("Current password:"), this);
    form->addRow(currentLabel_, current_);
    form->addRow(tr("New password:"), password_);
    form->addRow(tr("Confirm new password:"), confirm_);
    hint_ = Wrapped(QString(), this);
    hint_->setObjectName("lblPasswordHint");
    form->addRow(hint_);
    // Each keystroke in any of the three fields refreshes the hint and Next.
    for (QLineEdit* edit : {current_, password_, confirm_}) {
      connect(edit, &QLineEdit::textChanged, this, [this] {
        UpdateHint();
        emit completeChanged();
      });
    }
  }

  void initializePage() override {
    // Read again on each entry; without a password store it is false, so the current-password row
    // is hidden.
    hasPassword_ = wizard_.Links().passwords && !wizard_.Links().passwords->AdminPasswordEmpty();
    currentLabel_->setVisible(hasPassword_);
    current_->setVisible(hasPassword_);
    UpdateHint();
  }

  bool isComplete() const override {
    // With a password set, leaving the new one empty keeps it.
    if (hasPassword_ && password_->text().isEmpty() && confirm_->text().isEmpty()) return true;
    // Otherwise the new password must be non-empty and typed the same twice. With no password set,
    // empty fields never complete the page, so a first password is required.
    return !password_->text().isEmpty() && password_->text() == confirm_->text();
  }

  bool validatePage() override {
    TAccessPasswords* passwords = wizard_.Links().passwords;
    // An empty new password means keep, which isComplete allows only when a password is set;
    // without a password store there is nothing to do.
    if (!passwords || password_->text().isEmpty()) return true;
    // When a password is set, the current one must pass the admin check before it is changed.
    if (hasPassword_ && !passwords->Check(TAccess::kAdmin, current_->text().toStdString())) {
      if (wizard_.Links().questions) wizard_.Links().questions->Error("Invalid password.");
      return false;
    }
    passwords->Change(TAccess::kAdmin, password_->text().toStdString());
    // From here on the page acts as one with a stored password. The fields are cleared, so coming
    // back later changes nothing unless new text is typed.
    hasPassword_ = true;
    current_->clear();
    password_->clear();
    confirm_->clear();
    return true;
  }

 private:
  void UpdateHint() {
    if (hasPassword_ && password_->text().isEmpty() && confirm_->text().isEmpty()) {
      hint_->setText(tr("A password is set; leave the fields empty to keep it."));
    } else if (password_->text().isEmpty()) {
      hint_->setText(tr("Type the new password twice."));
    } else if (password_->text() != confirm_->text()) {
      hint_->setText(tr("The two passwords differ."));
    } else {
      hint_->setText(tr("The password is stored when you go on."));
    }
  }

  TSetupAssistant& wizard_;
  QLabel* currentLabel_;
  QLineEdit* current_;
  QLineEdit* password_;
  QLineEdit* confirm_;
  QLabel* hint_;
  bool hasPassword_ = false;
};

// ---- First call ----

class TFirstCallPage final : public QWizardPage {
  Q_DECLARE_TR_FUNCTIONS(app::ui::TSetupAssistant)

 public:
  TFirstCallPage(TSetupAssistant& wizard, QWidget* parent) : QWizardPage(parent), wizard_(wizard) {
    setObjectName("pgFirstCall");
    setTitle(tr("The first call"));
    setSubTitle(tr("Make a short call from any extension. When the PBX sends its record, Dialtrove reads, "
                   "prices and stores it, and it is shown here."));
    auto* layout = new QVBoxLayout(this);
    state_ = Wrapped(QString(), this);
    state_->setObjectName("lblFirstCallState");
    layout->addWidget(state_);
    call_ = CallTable("tblFirstCall", this);
    // The table is capped at the header plus three text lines, enough for the single call it
    // shows.
    call_->setMaximumHeight(call_->horizontalHeader()->sizeHint().height() + 3 * fontMetrics().height());
    layout->addWidget(call_);
    layout->addWidget(new QLabel(tr("Lines received:"), this));
    pane_ = RawPane("memFirstCallLines", this);
    layout->addWidget(pane_, 1);
    timer_ = new QTimer(this);
    timer_->setInterval(kRefreshMs);
    connect(timer_, &QTimer::timeout, this, [this] { Look(); });
    // This pane only grows: a shorter received text just resets shown_.
    connect(&wizard_, &TSetupAssistant::ReceivedChanged, this, [this] {
      const std::string received = wizard_.Received();
      if (received.size() > shown_) {
        pane_->moveCursor(QTextCursor::End);
        pane_->insertPlainText(RawText(std::string_view(received).substr(shown_)));
        pane_->moveCursor(QTextCursor::End);
      }
      shown_ = received.size();
    });
  }

  void initializePage() override {
    const TSetupAssistantLinks& links = wizard_.Links();
    // The inserter's stored count on entry is the baseline; a call counts as new only once the
    // count rises above it.
    baseline_ = links.inserter ? links.inserter->StoredCount() : 0;
    // Only bytes arriving after entry are appended to the pane.
    shown_ = wizard_.Received().size();
    stored_ = false;
    call_->setRowCount(0);
    state_->setText(tr("Waiting for a call to be stored..."));
    timer_->start();
  }

  // Going back stops polling; initializePage starts it again with a fresh baseline.
  void cleanupPage() override { timer_->stop(); }

  bool isComplete() const override { return stored_; }

 private:
  void Look() {
    const TSetupAssistantLinks& links = wizard_.Links();
    // Returns early until the count rises above the baseline, and for good once a call is shown;
    // without an inserter or a database the page keeps waiting.
    if (stored_ || !links.inserter || links.inserter->StoredCount() <= baseline_ || !links.database) return;
    try {
      db::TTransaction transaction(*links.database, db::kReadCommitted);
      db::TStatement select(transaction,
                            "select first 1 DATETIME, DURATION, TEL_NUMBER, EXT_CODE, PIN_CODE, TRUNK, CALL_TYPE, "
                            "RAW_CHARGE, VAT from CALL order by DATETIME desc");
      select.Execute();
      // With no row found, it returns and tries again on the next tick.
      if (!select.Fetch()) return;
      calls::TCallData call;
      // A null DATETIME becomes 0.
      call.DateTime = db::AsDouble(select.Field(0)).value_or(0);
      // text turns SQL NULL into an absent value; number and money keep whatever absence AsInteger
      // and AsDouble report.
      const auto text = [&](int field) -> std::optional<std::string> {
        if (db::IsNull(select.Field(field))) return std::nullopt;
        return db::AsString(select.Field(field));
      };
      const auto number = [&](int field) -> std::optional<int> {
        const std::optional<std::int64_t> value = db::AsInteger(select.Field(field));
        if (!value) return std::nullopt;
        return static_cast<int>(*value);
      };
      const auto money = [&](int field) -> std::optional<double> { return db::AsDouble(select.Field(field)); };
      call.Duration = number(1);
      call.Phone = text(2);
      call.Extension = text(3);
      call.PinCode = text(4);
      call.Trunk = number(5);
      call.CallType = text(6);
      call.RawCharge = money(7);
      call.Vat = money(8);
      transaction.Commit();
      // The call is handed to the wizard, then the page stops polling; a call without raw charge
      // counts as unpriced.
      wizard_.SetFirstCall(call);
      ShowCalls(call_, {call});
      stored_ = true;
      timer_->stop();
      state_->setText(call.RawCharge
                          ? tr("The first call is stored. Dialtrove is ready: press Finish.")
                          : tr("The first call is stored, unpriced: no rule of the tariff matched it. Adapt the "
                               "tariff under Database, Tariffs... and re-price. Press Finish."));
      emit completeChanged();
    } catch (const std::exception& error) {
      // A read failure is shown and the timer keeps running, so the next tick tries again.
      state_->setText(tr("The call could not be read back: %1").arg(Q(error.what())));
    }
  }

  TSetupAssistant& wizard_;
  QLabel* state_;
  QTableWidget* call_;
  QPlainTextEdit* pane_;
  QTimer* timer_;
  std::int64_t baseline_ = 0;
  std::size_t shown_ = 0;
  bool stored_ = false;
};

}  // namespace

// Collects the raw data the receivers push, from whichever thread; the
// wizard takes it on the main thread.
class TSetupAssistant::TRawCollector final : public runtime::IOperatorSink {
 public:
  // Only RawData is kept; the other sink messages are ignored.
  void LiveLogMessage(common::TDateTime, std::string_view) override {}
  void RawData(std::string_view text) override {
    std::lock_guard lock(mutex_);
    pending_.append(text);
  }
  void ProgressText(std::string_view) override {}
  void LineStatus(std::string_view) override {}
  void AccessLevelText(std::string_view) override {}
  void ClearLiveLog() override {}
  void ClearRawData() override {}
  // The swap hands over the whole buffer while holding the lock only briefly, and leaves pending_
  // empty for the next push.
  std::string Take() {
    std::lock_guard lock(mutex_);
    std::string taken;
    taken.swap(pending_);
    return taken;
  }

 private:
  std::mutex mutex_;  // guards pending_ between the pushing thread and the main thread
  std::string pending_;
};

// Offers the wizard only on a first run: the admin password still empty, the done flag unset and
// no row in CALL. It returns before touching the database when either of the first two fails.
bool ShowAtStart(runtime::TIBIniFile& settings, db::TDatabase& database, bool adminPasswordEmpty) {
  if (!adminPasswordEmpty || settings.ReadBool(kSetupSection, kAssistantDoneKey, false)) return false;
  db::TTransaction transaction(database, db::kReadCommitted);
  // select first 1 1 fetches at most one row, which is enough to tell whether any call exists.
  db::TStatement select(transaction, "select first 1 1 from CALL");
  select.Execute();
  const bool anyCall = select.Fetch();
  transaction.Commit();
  return !anyCall;
}

// links are copied into links_; each page takes the wizard by reference and reads them through
// Links().
TSetupAssistant::TSetupAssistant(TSetupAssistantLinks links, QWidget* parent)
    : QWizard(parent), links_(links), collector_(std::make_unique<TRawCollector>()) {
  setObjectName("TSetupAssistant");
  setWindowTitle(tr("Setup Assistant"));
  setWizardStyle(QWizard::ModernStyle);
  setOption(QWizard::NoBackButtonOnLastPage, false);
  setOption(QWizard::HaveHelpButton, false);
  // Translated with the program's texts, not left to the toolkit's own.
  setButtonText(QWizard::BackButton, tr("< &Back"));
  setButtonText(QWizard::NextButton, tr("&Next >"));
  setButtonText(QWizard::FinishButton, tr("&Finish"));
  setButtonText(QWizard::CancelButton, tr("Cancel"));
  // Pages go in under fixed ids; the wizard's default walk follows ascending ids, so the order of
  // the ids decides the page order.
  setPage(kWelcomePage, new TWelcomePage(this));
  setPage(kConnectionPage, new TConnectionPage(*this, this));
  setPage(kFormatPage, new TFormatPage(*this, this));
  setPage(kTariffPage, new TTariffPage(*this, this));
  setPage(kPasswordPage, new TPasswordPage(*this, this));
  // kMailPage goes here: the mail server and the alerts' recipient, once the
  // program sends mail.
  setPage(kFirstCallPage, new TFirstCallPage(*this, this));
  setStartId(kWelcomePage);
  // The collector gets raw data from the moment the wizard exists, before the connection page is
  // shown.
  if (links_.messages) links_.messages->AddSink(collector_.get());
  rawTimer_ = new QTimer(this);
  // kRefreshMs / 3 is 100 ms, so the panes see new bytes well within a page's 300 ms poll.
  rawTimer_->setInterval(kRefreshMs / 3);
  connect(rawTimer_, &QTimer::timeout, this, &TSetupAssistant::TakeRaw);
  rawTimer_->start();
  resize(860, 640);
}

TSetupAssistant::~TSetupAssistant() {
  // The sink is removed before collector_ is destroyed with the members, so no push reaches a
  // freed collector.
  if (links_.messages) links_.messages->RemoveSink(collector_.get());
}

void TSetupAssistant::TakeRaw() {
  // Runs on the main thread from the timer; received_ is written only here, so it takes no lock.
  std::string taken = collector_->Take();
  if (taken.empty()) return;
  received_ += taken;
  // Matching looks at the first lines only; the panes show the last ones.
  constexpr std::size_t kKept = calls::kMatchSampleBytes;
  // Keeps only the last kKept bytes: with kKept + 10 bytes held, the oldest 10 are erased.
  if (received_.size() > kKept) received_.erase(0, received_.size() - kKept);
  emit ReceivedChanged();
}

// Returns a copy, so callers can keep it across later TakeRaw calls.
std::string TSetupAssistant::Received() const { return received_; }

void TSetupAssistant::done(int result) {
  // Only a finished run (Accepted) sets the done flag, written to the file at once, so ShowAtStart
  // declines on the next start; Cancel leaves the flag unset.
  if (result == QDialog::Accepted && links_.settings) {
    links_.settings->WriteBool(kSetupSection, kAssistantDoneKey, true);
    links_.settings->UpdateFile();
  }
  QWizard::done(result);
}

}  // namespace app::ui
