/*
 * Drives a Definity administration session as a chain of SendLine steps, each naming the callback
 * that checks the answer and sends the next line. The chain runs: login name, password, terminal
 * type, COR listing, one change command per queued entry, then logoff. The stage constants tell
 * HaltProcessing where the chain stands. The PIN code table is opened in command mode, updated as
 * CORs are read and as commands succeed, and committed when processing stops. Call receivers are
 * paused at StartProcessing and resumed by StopProcessing, or at once if no stage was entered.
 */
#include "pbx/DefinitySerialTerminalDM.h"

#include "calls/SerialChannel.h"
#include "runtime/IniFile.h"
#include "runtime/OperatorMessages.h"

namespace pbx {

namespace {

constexpr int kLoginStage = 2;
constexpr int kCommandStage = 3;
constexpr int kLogoutStage = 4;

// The listing ends with "t". ListCors and CheckCors test whether the last answer line is "t" to
// decide that the previous line was accepted.
constexpr const char* kListCommand = "clist authorization-code\r\nf0001ff00\r\nf0002ff00\r\nd\r\nt";
constexpr const char* kTerminalTypePrompt = "Terminal Type (513, 715, 4410, 4425, VT220): [513]";

std::string Fill(std::string_view format, std::string_view text) { return FillFormat(format, text); }

}  // namespace

TDefinitySerialTerminalDM::TDefinitySerialTerminalDM(TCDMLinks links, TTerminalLinks terminal)
    : TTerminalDM(std::move(links), std::move(terminal)) {
  Initialize(TChannelType::kSerial, kDefinityLetters, kDefinitySection);
}

TDefinitySerialTerminalDM::~TDefinitySerialTerminalDM() { Finish(); }

calls::TSerialChannel& TDefinitySerialTerminalDM::SerialChannel() {
  return static_cast<calls::TSerialChannel&>(*Channel());
}

// Each key falls back to its TDefinitySettings default when absent; LoadPassword reads the
// password separately.
void TDefinitySerialTerminalDM::LoadSettings() {
  TCDM::LoadSettings();
  runtime::TDBIniFile& ini = Settings();
  const std::string section(kDefinitySection);
  const TDefinitySettings defaults;
  settings_.loginDelay = ini.ReadInteger(section, "login_delay", defaults.loginDelay);
  settings_.commandDelay = ini.ReadInteger(section, "command_delay", defaults.commandDelay);
  settings_.loginName = ini.ReadString(section, "login_name", defaults.loginName);
  settings_.blockingCor = ini.ReadInteger(section, "blocking_COR", defaults.blockingCor);
  settings_.unblockingCor = ini.ReadInteger(section, "unblocking_COR", defaults.unblockingCor);
  LoadPassword();
}

void TDefinitySerialTerminalDM::SaveSettings() {
  TCDM::SaveSettings();
  runtime::TDBIniFile& ini = Settings();
  const std::string section(kDefinitySection);
  ini.WriteInteger(section, "login_delay", settings_.loginDelay);
  ini.WriteInteger(section, "command_delay", settings_.commandDelay);
  ini.WriteString(section, "login_name", settings_.loginName);
  ini.WriteInteger(section, "blocking_COR", settings_.blockingCor);
  ini.WriteInteger(section, "unblocking_COR", settings_.unblockingCor);
  SavePassword();
}

void TDefinitySerialTerminalDM::DataReceived(const std::string&) {}

// 1. The port is open: the PBX shows its login prompt.
void TDefinitySerialTerminalDM::PortConnected() {
  // The name is sent only if the buffered answer ends with "Login:", ignoring trailing whitespace.
  // An empty buffer is reported as no response at all.
  if (AnswerEndsWith("Login:")) {
    SendLine(settings_.loginName, kLoginStage, [this] { SendPassword(); }, settings_.loginDelay,
             "Login: sending name...");
  } else {
    Halt(Answer().empty() ? "No response from PBX." : "Bad response from PBX.");
  }
}

// 2.
void TDefinitySerialTerminalDM::SendPassword() {
  if (!AnswerEndsWith("Password:")) {
    Halt("Username was not accepted.");
    return;
  }
  SendLine(LoginPassword(), kLoginStage, [this] { SendTerminalType(); }, settings_.loginDelay,
           "Login: sending password...");
}

// 3.
void TDefinitySerialTerminalDM::SendTerminalType() {
  // The terminal-type prompt is also the sign that the password was accepted.
  if (!AnswerEndsWith(kTerminalTypePrompt)) {
    Halt("Password was not accepted.");
    return;
  }
  // "ossis3" is sent as the terminal type; ListCors then checks its answer for a final "t" line.
  SendLine("ossis3", kCommandStage, [this] { ListCors(); }, settings_.loginDelay,
           "Switching to direct command mode...");
}

// 4. The terminal now talks on the line the call records may share.
void TDefinitySerialTerminalDM::ListCors() {
  if (!LastAnswerLineIs("t")) {
    Halt("Could not set direct command mode.");
    return;
  }
  PauseReceivers();
  try {
    // If opening the codes table fails, the chain ends through DatabaseFailed and the list command
    // is never sent.
    Codes().Open();
  } catch (const db::TDbError& error) {
    DatabaseFailed(error);
    return;
  }
  SendLine(kListCommand, kCommandStage, [this] { CheckCors(); }, settings_.commandDelay, "Synchronizing CORs...");
}

// 5.
void TDefinitySerialTerminalDM::CheckCors() {
  if (!LastAnswerLineIs("t")) {
    Halt("Could not retrieve CORs from PBX.");
    return;
  }
  SynchronizeCors();
  // A command is sent only if the driver is still in command mode and not halted after the
  // synchronisation, which may have reported a database failure.
  if (Stage() == kCommandStage && !Halted()) SendCommand();
}

// 6.
void TDefinitySerialTerminalDM::SynchronizeCors() {
  try {
    // For each listed code, a missing row is added with Force and looked up again. A row whose COR
    // or full code differs is updated and posted once. A warning is logged unless the old value
    // was unset (COR -1, empty full code).
    for (const TDefinityCor& record : ParseDefinityCors(Answer())) {
      auto row = Codes().Find(record.code);
      if (!row) {
        Codes().Force(record.code);
        row = Codes().Find(record.code);
        if (!row) {
          Messages().LiveLog(Fill("PIN code %s not found and could not be added.", record.code));
          continue;
        }
      }
      bool changed = false;
      if (row->cor != record.cor) {
        if (row->cor != -1) {
          Messages().LiveLog(Fill("Warning: COR for code %s has been changed from outside the program!", row->code));
        }
        row->cor = record.cor;
        changed = true;
      }
      if (row->fullCode != record.code) {
        if (!row->fullCode.empty()) {
          Messages().LiveLog(Fill("Warning: Code %s has been changed from outside the program!", row->code));
        }
        row->fullCode = record.code;
        changed = true;
      }
      if (changed) Codes().Post(*row);
    }
  } catch (const db::TDbError& error) {
    DatabaseFailed(error);
  }
}

// m and n return empty, y passes its argument through unchanged, and o and p build a change
// command; any other letter is an internal error.
std::string TDefinitySerialTerminalDM::TerminalCommand(std::string_view command) {
  if (command.size() < 2) {
    InternalError("Terminal command too short.");
    return {};
  }
  const std::string argument(command.substr(1));
  const char letter = command[0];
  if (letter == 'm' || letter == 'n') return {};
  if (letter == 'y') return argument;
  if (letter != 'o' && letter != 'p') {
    InternalError(std::string("Unknown terminal command abbr code ") + letter);
    return {};
  }
  // A code with a line break would end the command and start another one.
  if (!SafeCommandText(argument)) return {};
  const auto row = Codes().Find(argument);
  // The stored full code, when known, replaces the code from the queue; both texts are checked for
  // control characters.
  const std::string code = row && !row->fullCode.empty() ? row->fullCode : argument;
  if (!SafeCommandText(code)) return {};
  // Blocking sets the configured blocking COR. Unblocking restores oldCor, or uses the unblocking
  // COR when there is no row or oldCor is -1.
  if (letter == 'o') return DefinityChangeCommand(code, settings_.blockingCor);
  const int cor = row && row->oldCor != -1 ? row->oldCor : settings_.unblockingCor;
  return DefinityChangeCommand(code, cor);
}

// 7.
void TDefinitySerialTerminalDM::SendCommand() {
  if (Queue().empty() || Halted()) {
    Logout();
    return;
  }
  std::string text;
  try {
    // An empty text, as for m or n, is still passed to SendLine, and CheckCommand judges the
    // answer.
    text = TerminalCommand(Queue().front().command);
  } catch (const db::TDbError& error) {
    DatabaseFailed(error);
    return;
  }
  SendLine(text, kCommandStage, [this] { CheckCommand(); }, settings_.commandDelay, "Sending command...");
}

// 8.
void TDefinitySerialTerminalDM::CheckCommand() {
  if (Queue().empty()) {
    Logout();
    return;
  }
  // A last answer line of "t" counts as success; anything else counts as a failed attempt.
  if (LastAnswerLineIs("t")) {
    const std::string command = Queue().front().command;
    try {
      if (command.size() >= 2 && (command[0] == 'o' || command[0] == 'p')) {
        if (auto row = Codes().Find(command.substr(1))) {
          // On block, the current COR is saved in oldCor before the blocking COR is written. On
          // unblock, the swap makes the saved COR current and keeps the blocking one as oldCor.
          // Example: cor 5 with blocking COR 1 becomes oldCor 5, cor 1; unblock then gives cor 5,
          // oldCor 1.
          if (command[0] == 'o') {
            row->oldCor = row->cor;
            row->cor = settings_.blockingCor;
          } else {
            std::swap(row->oldCor, row->cor);
          }
          Codes().Post(*row);
        }
      }
      // CommitRetaining runs for every accepted command, even one such as y that changed no row.
      Codes().CommitRetaining();
    } catch (const db::TDbError& error) {
      // The PBX took the command: it is done even if the table lags behind;
      // the next synchronisation corrects the table.
      Messages().LiveLog(std::string("Database error with message:\r\n") + error.what());
    }
    CommandSucceeded();
  } else {
    CommandFailed();
  }
  // The next command follows directly within the same session; logoff only comes when the queue is
  // empty or halted.
  if (!Queue().empty() && !Halted()) {
    SendCommand();
  } else {
    Logout();
  }
}

// 9.
void TDefinitySerialTerminalDM::Logout() {
  // Logoff waits ConnectDelay rather than one of the Definity delays.
  SendLine("clogoff\r\nt", kLogoutStage, [this] { CheckLogout(); }, ConnectDelay(), "Logout...");
}

// 10.
void TDefinitySerialTerminalDM::CheckLogout() {
  if (!AnswerEndsWith("Login:")) {
    Messages().LiveLog("Logout failed. Try increasing general delay.");
    StopProcessing();
    return;
  }
  if (Halted() || Queue().empty()) {
    StopProcessing();
  } else {
    // PortConnected starts again at its login check, and the logoff answer ending with "Login:"
    // passes it.
    PortConnected();  // commands came while logging out: log in again
  }
}

void TDefinitySerialTerminalDM::HaltProcessing() {
  TCDM::HaltProcessing();
  // A halt while logging in closes at once, and a halt in command mode logs off first.
  switch (Stage()) {
    case kLoginStage:
      StopProcessing();
      break;
    case kCommandStage:
      Logout();
      break;
    case kLogoutStage:
      // The logoff line is out; waiting on would leave the port open and
      // the receivers paused until some later resume.
      StopProcessing();
      break;
    default:
      break;
  }
}

void TDefinitySerialTerminalDM::StartProcessing() {
  // The administration port may be the line the call receiver holds open:
  // it is let go before the port is opened, not only in command mode.
  PauseReceivers();
  TCDM::StartProcessing();
  // If the stage is still 0 after the base start, the receivers paused above are resumed at once.
  if (Stage() == 0) ResumeReceivers();
}

void TDefinitySerialTerminalDM::StopProcessing() {
  TCDM::StopProcessing();
  try {
    // A database error on commit is only logged, and ResumeReceivers still runs after it.
    Codes().Commit();
  } catch (const db::TDbError& error) {
    Messages().LiveLog(std::string("Database error with message:\r\n") + error.what());
  }
  ResumeReceivers();
}

}  // namespace pbx
