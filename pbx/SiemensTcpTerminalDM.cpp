/*
 * Runs a Siemens PBX's service menu over TCP as a chain of steps. Each step checks Answer() for
 * the text that the previous send should have brought. It then sends the next text and passes the
 * following step to SendText; any mismatch calls Halt. Logging in sends a blank, "*95", the name
 * and the password. Then "131" opens the code menu and the lists are walked from 0 to copy each
 * list's entry into PIN_CODE through Codes(). Queued commands follow: Prepare chooses currentList_
 * and entry_, "#n" selects the list, "*…" sets or empties it, CR LF confirms and the page is
 * checked.
 */
#include "pbx/SiemensTcpTerminalDM.h"

#include "calls/TcpChannel.h"
#include "runtime/IniFile.h"
#include "runtime/OperatorMessages.h"

namespace pbx {

namespace {

// Stage numbers passed with each send, matching the header's 2 for logging in and 3 for the code
// menu.
constexpr int kLoginStage = 2;
constexpr int kMenuStage = 3;

// ListPrefix(3) gives "List 3: ", the label a page shows for list 3.
std::string ListPrefix(int n) { return "List " + std::to_string(n) + ": "; }

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string Fill(std::string_view format, std::string_view text) { return FillFormat(format, text); }

// An internal failure while a command is prepared.
class TPrepareError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace

TSiemensTcpTerminalDM::TSiemensTcpTerminalDM(TCDMLinks links, TTerminalLinks terminal)
    : TTerminalDM(std::move(links), std::move(terminal)) {
  Initialize(TChannelType::kTcp, kSiemensLetters, kSiemensSection);
}

TSiemensTcpTerminalDM::~TSiemensTcpTerminalDM() { Finish(); }

calls::TTcpChannel& TSiemensTcpTerminalDM::TcpChannel() { return static_cast<calls::TTcpChannel&>(*Channel()); }

// Keys missing from the section take TSiemensSettings' defaults; the password is read apart by
// LoadPassword.
void TSiemensTcpTerminalDM::LoadSettings() {
  TCDM::LoadSettings();
  runtime::TDBIniFile& ini = Settings();
  const std::string section(kSiemensSection);
  const TSiemensSettings defaults;
  settings_.loginDelay = ini.ReadInteger(section, "login_delay", defaults.loginDelay);
  settings_.commandDelay = ini.ReadInteger(section, "command_delay", defaults.commandDelay);
  settings_.iterationDelay = ini.ReadInteger(section, "iteration_delay", defaults.iterationDelay);
  settings_.loginName = ini.ReadString(section, "login_name", defaults.loginName);
  settings_.maxListNumber = ini.ReadInteger(section, "max_list_number", defaults.maxListNumber);
  LoadPassword();
}

void TSiemensTcpTerminalDM::SaveSettings() {
  TCDM::SaveSettings();
  runtime::TDBIniFile& ini = Settings();
  const std::string section(kSiemensSection);
  ini.WriteInteger(section, "login_delay", settings_.loginDelay);
  ini.WriteInteger(section, "command_delay", settings_.commandDelay);
  ini.WriteInteger(section, "iteration_delay", settings_.iterationDelay);
  ini.WriteString(section, "login_name", settings_.loginName);
  ini.WriteInteger(section, "max_list_number", settings_.maxListNumber);
  SavePassword();
}

void TSiemensTcpTerminalDM::DataReceived(const std::string&) {}

// 1. Connected: the PBX has greeted.
void TSiemensTcpTerminalDM::PortConnected() {
  // An empty buffer after connecting means the PBX sent no greeting.
  if (Answer().empty()) {
    Halt("No response from PBX.");
    return;
  }
  SendText(" ", kLoginStage, [this] { SendStar95(); }, settings_.loginDelay, "Waiting for login...");
}

// 2.
void TSiemensTcpTerminalDM::SendStar95() {
  if (Answer().empty()) {
    Halt("No response from PBX.");
    return;
  }
  SendText("*95", kLoginStage, [this] { SendName(); }, settings_.loginDelay, "Waiting for login...");
}

// 3.
void TSiemensTcpTerminalDM::SendName() {
  // Trailing blanks and line ends are ignored when the prompt is matched.
  if (!AnswerEndsWith("user:")) {
    Halt(Answer().empty() ? "No response from PBX." : "Bad response from PBX.");
    return;
  }
  SendText(settings_.loginName + "\r\n", kLoginStage, [this] { SendPassword(); }, settings_.loginDelay,
           "Login: sending name...");
}

// 4.
void TSiemensTcpTerminalDM::SendPassword() {
  if (!AnswerEndsWith("Password:")) {
    Halt("Username was not accepted.");
    return;
  }
  SendText(LoginPassword() + "\r\n", kLoginStage, [this] { EnterCodeMenu(); }, settings_.loginDelay,
           "Login: sending password...");
}

// 5.
void TSiemensTcpTerminalDM::EnterCodeMenu() {
  if (!Contains(Answer(), "Account Code")) {
    Halt("Username or password was not accepted.");
    return;
  }
  SendText("131", kMenuStage, [this] { CheckCodeMenu(); }, settings_.loginDelay, "Synchronizing lists...");
}

// 6.
void TSiemensTcpTerminalDM::CheckCodeMenu() {
  // List 0 with an empty text is the check that the list menu is on screen.
  if (!SiemensPageShows(Answer(), 0, "")) {
    Halt("Code entries submenu not found.");
    return;
  }
  // Receivers stay paused from here until StopProcessing; the walk's changes run in the Codes()
  // transaction.
  PauseReceivers();
  try {
    Codes().Open();
  } catch (const db::TDbError& error) {
    DatabaseFailed(error);
    return;
  }
  currentList_ = 0;
  SynchronizeList();
}

// 7. The page of the current list: its entry into PIN_CODE.
void TSiemensTcpTerminalDM::SynchronizeList() {
  const int n = currentList_;
  // An empty entry means the page did not show list n in time, which is logged and skipped. "-"
  // marks an empty list and leaves PIN_CODE unchanged.
  const std::string entry = SiemensListEntry(Answer(), n);
  try {
    if (entry.empty()) {
      Messages().LiveLog("Failed updating code for list " + std::to_string(n) +
                         ". Try increasing list iteration delay.");
    } else if (entry != "-") {
      // Find may match a suffix: entry "0012345" can find row "12345", which is why the PBX's text
      // is kept as fullCode.
      auto row = Codes().Find(entry);
      if (!row) {
        Codes().Force(entry);
        row = Codes().Find(entry);
      }
      if (!row) {
        Messages().LiveLog(Fill("PIN code %s not found and could not be added.", entry));
        Codes().ClearList(n);
      } else {
        // List n is cleared before this row takes it, so only this row holds COR n in the
        // transaction.
        Codes().ClearList(n);
        // A COR of -1 (not known) raises no warning; another known list does.
        if (row->cor != n && row->cor != -1) {
          Messages().LiveLog(Fill("Warning: List for code %s has been changed from outside the program!", row->code));
        }
        row->cor = n;
        if (row->fullCode != entry) {
          if (!row->fullCode.empty()) {
            Messages().LiveLog(Fill("Warning: Code %s has been changed from outside the program!", row->code));
          }
          row->fullCode = entry;
        }
        Codes().Post(*row);
      }
    }
  } catch (const db::TDbError& error) {
    DatabaseFailed(error);
    return;
  }
  // "+" moves the menu to the next list.
  SendText("+", kMenuStage, [this] { NextList(); }, settings_.iterationDelay,
           "Synchronizing lists... " + std::to_string(n));
}

// 8. The walk ends past the highest list, or when the menu wrapped around.
void TSiemensTcpTerminalDM::NextList() {
  // The walk ends when the page shows list maxListNumber+1 or wraps back to list 0. With the
  // default maximum 0, only list 0 is read.
  if (Contains(Answer(), ListPrefix(settings_.maxListNumber + 1)) || Contains(Answer(), ListPrefix(0))) {
    try {
      // The walk's changes are committed before any command is prepared.
      Codes().CommitRetaining();
    } catch (const db::TDbError& error) {
      DatabaseFailed(error);
      return;
    }
    PrepareCommand();
    return;
  }
  ++currentList_;
  SynchronizeList();
}

// 9. Commands that cannot be prepared fail one after the other.
void TSiemensTcpTerminalDM::PrepareCommand() {
  try {
    // Each command Prepare rejects goes to CommandFailed, until one is prepared, the queue is
    // empty or the driver is halted.
    while (!Queue().empty() && !Halted()) {
      if (Prepare(Queue().front().command)) break;
      CommandFailed();
    }
  } catch (const std::exception& error) {
    InternalError(std::string("Failed praparing command. ") + error.what() +
                  "\r\nPlease, try again later.\r\nQueue halted.");
    try {
      Codes().RollbackRetaining();
    } catch (const db::TDbError&) {
    }
    SetHalted(true);
    return;
  }
  if (Queue().empty() || Halted()) {
    StopProcessing();
    return;
  }
  // Prepare has set currentList_; "#n" selects that list.
  SendText("#" + std::to_string(currentList_) + "\r\n", kMenuStage, [this] { SendEntry(); },
           settings_.commandDelay, "Sending command...");
}

// Sets the list (currentList_) and the entry text of the command.
bool TSiemensTcpTerminalDM::Prepare(const std::string& command) {
  // A command is one letter and an argument of at least one character.
  if (command.size() < 2) {
    InternalError("Terminal command too short.");
    return false;
  }
  const char letter = command[0];
  const std::string argument = command.substr(1);
  // These letters fail without an internal error.
  if (letter == 'm' || letter == 'n' || letter == 'y') return false;
  if (letter != 'o' && letter != 'p' && letter != 'q' && letter != 'r') {
    InternalError(std::string("Terminal command abbr code ") + letter);
    return false;
  }
  // The entry is typed into the menu: a control character could leave it.
  if (!SafeCommandText(argument)) return false;
  auto row = Codes().Find(argument);
  switch (letter) {
    // 'o' and 'r' empty the code's list, so the list must be known.
    case 'o':
    case 'r':
      if (!row || row->cor == -1) {
        Messages().LiveLog(Fill("List for pin code %s unknown.", argument));
        return false;
      }
      currentList_ = row->cor;
      entry_ = "-";
      return true;
    case 'p':
      // 'p' writes the code's PBX text back into its known list; a code without a list fails
      // silently.
      if (!row || row->cor < 0) return false;
      currentList_ = row->cor;
      entry_ = row->fullCode.empty() ? argument : row->fullCode;
      break;
    default:  // q
      if (row) {
        entry_ = row->fullCode.empty() ? argument : row->fullCode;
        if (row->cor == -1) {
          // A known code without a list takes the first free one, posted in the open transaction.
          row->cor = Codes().FirstFreeList();
          Codes().Post(*row);
        }
        currentList_ = row->cor;
      } else {
        // The new code is registered with its list at once, so that a second
        // add in the same session does not take the same free list.
        entry_ = argument;
        currentList_ = Codes().FirstFreeList();
        Codes().Force(argument);
        // Find can return a suffix row, so the code is only updated when the exact row now exists.
        if (auto added = Codes().Find(argument); added && added->code == argument) {
          added->cor = currentList_;
          added->fullCode = argument;
          Codes().Post(*added);
        }
      }
      break;
  }
  // fullCode comes from the database, so the final entry is checked as well.
  return SafeCommandText(entry_) && !entry_.empty();
}

// 10.
void TSiemensTcpTerminalDM::SendEntry() {
  if (!SiemensPageShows(Answer(), currentList_, "")) {
    Halt("Command was not accepted.");
    return;
  }
  // An empty entry is "*" plus CR LF. Otherwise "*entry" is sent without a line end; Confirm sends
  // it after the "Confirm" prompt.
  SendText(entry_ == "-" ? std::string("*\r\n") : "*" + entry_, kMenuStage, [this] { Confirm(); },
           settings_.commandDelay, "Sending command...");
}

// 11.
void TSiemensTcpTerminalDM::Confirm() {
  if (!Contains(Answer(), ListPrefix(currentList_)) || !Contains(Answer(), "Confirm")) {
    Halt("Command was not accepted.");
    return;
  }
  SendText("\r\n", kMenuStage, [this] { CheckResult(); }, settings_.commandDelay, "Sending command...");
}

// 12. A PBX that stays silent here fails the command: retried by the queue's rules.
void TSiemensTcpTerminalDM::CheckResult() {
  // The queue may have been emptied while the PBX answered.
  if (Queue().empty()) {
    StopProcessing();
    return;
  }
  // Success means the page shows the current list with entry_; for emptying, this is the text "-".
  const bool succeeded = SiemensPageShows(Answer(), currentList_, entry_);
  try {
    if (succeeded) {
      // Only 'r' also clears the list in PIN_CODE; 'o' keeps the code's COR.
      if (Queue().front().command[0] == 'r') Codes().ClearList(currentList_);
      Codes().CommitRetaining();
    } else {
      Codes().RollbackRetaining();
    }
  } catch (const db::TDbError& error) {
    // A database error here is only logged; the page alone decides success.
    Messages().LiveLog(std::string("Database error with message:\r\n") + error.what());
  }
  if (succeeded) {
    CommandSucceeded();
  } else {
    CommandFailed();
  }
  if (Queue().empty()) {
    StopProcessing();
  } else if (succeeded) {
    PrepareCommand();
  } else {
    // After a failure the driver sends "$$%131" to return to the code menu before the next
    // command.
    SendText("$$%131", kMenuStage, [this] { CheckMenuReentered(); }, settings_.commandDelay, "Sending command...");
  }
}

// 13.
void TSiemensTcpTerminalDM::CheckMenuReentered() {
  if (!SiemensPageShows(Answer(), 0, "")) {
    Halt("Code entries submenu not found.");
    return;
  }
  PrepareCommand();
}

void TSiemensTcpTerminalDM::HaltProcessing() {
  TCDM::HaltProcessing();
  // Stage 0 has nothing to stop.
  if (Stage() != 0) StopProcessing();  // no logout: the connection is dropped
}

void TSiemensTcpTerminalDM::StopProcessing() {
  TCDM::StopProcessing();
  try {
    // Rollback ends the transaction and drops any uncommitted changes; the next Codes() call opens
    // a new one.
    Codes().Rollback();
  } catch (const db::TDbError& error) {
    Messages().LiveLog(std::string("Database error with message:\r\n") + error.what());
  }
  ResumeReceivers();
}

}  // namespace pbx
