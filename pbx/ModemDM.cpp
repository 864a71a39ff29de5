/*
 * Runs the modem queue as a loop of SendLine steps: the init string, then the send prefix plus a
 * dial text from a settings template for each queued command. Each answer is evaluated, followed
 * by a recover string, and finally the stop string. Each step names its callback and timeout. An
 * answer may also arrive early through DataReceived, which cancels the armed stage and evaluates
 * at once. awaitingAnswer_ marks the dialling step as the only one in which early answers count,
 * and a halt steers the loop towards the recover and stop strings.
 */
#include "pbx/ModemDM.h"

#include "calls/SerialChannel.h"
#include "runtime/IniFile.h"
#include "runtime/OperatorMessages.h"

namespace pbx {

namespace {

constexpr int kInitStage = 2;
constexpr int kDialStage = 3;
constexpr int kStopStage = 4;

}  // namespace

TModemDM::TModemDM(TCDMLinks links) : TCDM(std::move(links)) {
  Initialize(TChannelType::kSerial, kModemLetters, kModemSection);
}

TModemDM::~TModemDM() { Finish(); }

calls::TSerialChannel& TModemDM::SerialChannel() { return static_cast<calls::TSerialChannel&>(*Channel()); }

void TModemDM::LoadSettings() {
  TCDM::LoadSettings();
  runtime::TDBIniFile& ini = Settings();
  const std::string section(kModemSection);
  const TModemSettings defaults;
  settings_.answerRoger = ini.ReadString(section, "answer_roger", defaults.answerRoger);
  settings_.answerSuccess = ini.ReadString(section, "answer_success", defaults.answerSuccess);
  settings_.answerFailure = ini.ReadString(section, "answer_failure", defaults.answerFailure);
  settings_.answerOther = ini.ReadString(section, "answer_other", defaults.answerOther);
  settings_.cmdInit = ini.ReadString(section, "cmd_init", defaults.cmdInit);
  settings_.cmdSend = ini.ReadString(section, "cmd_send", defaults.cmdSend);
  settings_.cmdStop = ini.ReadString(section, "cmd_stop", defaults.cmdStop);
  settings_.cmdRecover = ini.ReadString(section, "cmd_recover", defaults.cmdRecover);
  settings_.rogerTimeout = ini.ReadInteger(section, "roger_timeout", defaults.rogerTimeout);
  settings_.answerTimeout = ini.ReadInteger(section, "answer_timeout", defaults.answerTimeout);
  settings_.recoverDelay = ini.ReadInteger(section, "recover_delay", defaults.recoverDelay);
  settings_.blockExtCommand = ini.ReadString(section, "block_ext_command", defaults.blockExtCommand);
  settings_.unblockExtCommand = ini.ReadString(section, "unblock_ext_command", defaults.unblockExtCommand);
  settings_.blockPinCommand = ini.ReadString(section, "block_pin_command", defaults.blockPinCommand);
  settings_.unblockPinCommand = ini.ReadString(section, "unblock_pin_command", defaults.unblockPinCommand);
  settings_.pinThroughModem = ini.ReadBool(section, "pin_through_modem", defaults.pinThroughModem);
}

void TModemDM::SaveSettings() {
  TCDM::SaveSettings();
  runtime::TDBIniFile& ini = Settings();
  const std::string section(kModemSection);
  ini.WriteString(section, "answer_roger", settings_.answerRoger);
  ini.WriteString(section, "answer_success", settings_.answerSuccess);
  ini.WriteString(section, "answer_failure", settings_.answerFailure);
  ini.WriteString(section, "answer_other", settings_.answerOther);
  ini.WriteString(section, "cmd_init", settings_.cmdInit);
  ini.WriteString(section, "cmd_send", settings_.cmdSend);
  ini.WriteString(section, "cmd_stop", settings_.cmdStop);
  ini.WriteString(section, "cmd_recover", settings_.cmdRecover);
  ini.WriteInteger(section, "roger_timeout", settings_.rogerTimeout);
  ini.WriteInteger(section, "answer_timeout", settings_.answerTimeout);
  ini.WriteInteger(section, "recover_delay", settings_.recoverDelay);
  ini.WriteString(section, "block_ext_command", settings_.blockExtCommand);
  ini.WriteString(section, "unblock_ext_command", settings_.unblockExtCommand);
  ini.WriteString(section, "block_pin_command", settings_.blockPinCommand);
  ini.WriteString(section, "unblock_pin_command", settings_.unblockPinCommand);
  ini.WriteBool(section, "pin_through_modem", settings_.pinThroughModem);
}

// A template error, such as a command too short or an unknown letter, is reported through
// InternalError, and an empty dial text is returned.
std::string TModemDM::ModemCommand(std::string_view command) {
  std::string error;
  std::string text = ModemCommandFor(settings_, command, error);
  if (!error.empty()) InternalError(error);
  return text;
}

void TModemDM::PortConnected() {
  SendLine(settings_.cmdInit, kInitStage, [this] { CheckInit(); }, settings_.rogerTimeout,
           "Initializing modem...");
}

void TModemDM::CheckInit() {
  // An empty roger answer turns the init check off; otherwise the roger text must occur somewhere
  // in the answer.
  if (settings_.answerRoger.empty() || Answer().find(settings_.answerRoger) != std::string::npos) {
    Dial();
    return;
  }
  Messages().LiveLog(
      "Initialization failed.\r\nTry increasing confirmation delay,\r\nchanging init string or\r\n"
      "tweaking port settings." +
      std::string(kQueueHaltedText));
  // A failed init stops processing and then halts the queue.
  StopProcessing();
  SetHalted(true);
}

void TModemDM::Dial() {
  // The queue may have been emptied or halted while the modem answered.
  if (Halted() || Queue().empty()) {
    Stop();
    return;
  }
  const std::string command = ModemCommand(Queue().front().command);
  // The check covers the send prefix too, so a control character in cmdSend refuses every command.
  if (!SafeCommandText(settings_.cmdSend + command)) {
    // A CR in a code (from the call stream, or a custom command) would end
    // the AT line and start another command of its own.
    const std::string description = VisibleText(DescribeCommand(Queue().front().command));
    WriteLog(FillFormat("Command %s refused: it holds a control character.", description));
    Messages().LiveLog(description + "\r\nCommand refused: it holds a control character.");
    // After RemoveCommand, Dial runs again for the new front entry; this recursion ends at an
    // empty queue or a halt.
    RemoveCommand(0, "");
    Dial();
    return;
  }
  // The flag is set before SendLine so that data arriving during the dial step counts. It is
  // cleared again if the stage is not the dial stage afterwards.
  awaitingAnswer_ = true;
  SendLine(settings_.cmdSend + command, kDialStage, [this] { Evaluate(); }, settings_.answerTimeout,
           "Dialing command " + command + "...");
  if (Stage() != kDialStage) awaitingAnswer_ = false;
}

void TModemDM::DataReceived(const std::string&) {
  // Early evaluation happens only while a dial step waits with its stage armed and the buffer
  // already matches one or more configured answers. The armed stage is cancelled before Evaluate
  // runs directly.
  if (awaitingAnswer_ && StageArmed() && ClassifyModemAnswer(settings_, Answer()) != TModemAnswer::kNone) {
    CancelStage();
    Evaluate();
  }
}

void TModemDM::Evaluate() {
  awaitingAnswer_ = false;
  if (!Queue().empty()) {
    const std::string description = DescribeCommand(Queue().front().command);
    // Roger, success, reserved and ambiguous answers all count as success; only a failure answer,
    // or silence while a success answer is configured, counts as a failure.
    switch (ClassifyModemAnswer(settings_, Answer())) {
      case TModemAnswer::kRoger:
      case TModemAnswer::kSuccess:
        CommandSucceeded();
        break;
      case TModemAnswer::kFailure:
        CommandFailed();
        break;
      case TModemAnswer::kOther:
        WriteLog(FillFormat("Reserved answer returned to command %s.", description));
        Messages().LiveLog("\"Reserved\" answer received.\r\nResponse not yet implemented.");
        CommandSucceeded();
        break;
      case TModemAnswer::kNone:
        // When no success answer is configured, silence counts as success.
        if (settings_.answerSuccess.empty()) {
          CommandSucceeded();
        } else {
          // Without the success answer the block may not have happened:
          // recording it as done would leave an exhausted extension calling.
          WriteLog(FillFormat("Modem did not respond to command %s.", description));
          Messages().LiveLog(
              "Unknown or no answer.\r\nTry increasing answer timeout\r\nor changing answer strings.\r\n" +
              Answer());
          CommandFailed();
        }
        break;
      case TModemAnswer::kAmbiguous:
        WriteLog(FillFormat("Modem responded ambiguously to command %s.", description));
        Messages().LiveLog("Ambiguous answer.\r\n" + Answer());
        CommandSucceeded();
        break;
    }
  }
  // The recover string follows every evaluation; its callback is Dial while commands remain,
  // otherwise Stop.
  if (!Queue().empty()) {
    SendLine(settings_.cmdRecover, kDialStage, [this] { Dial(); }, settings_.recoverDelay, "Recovering modem...");
  } else {
    SendLine(settings_.cmdRecover, kDialStage, [this] { Stop(); }, settings_.recoverDelay, "Recovering modem...");
  }
}

void TModemDM::Stop() {
  // Stop turns back to Dial when commands arrived meanwhile and the queue is not halted.
  if (!Halted() && !Queue().empty()) {
    Dial();
    return;
  }
  SendLine(settings_.cmdStop, kStopStage, [this] { CheckStop(); }, settings_.rogerTimeout, "Stoping modem...");
}

void TModemDM::CheckStop() {
  // A stop answer without the roger text is only logged; the loop carries on.
  if (!settings_.answerRoger.empty() && Answer().find(settings_.answerRoger) == std::string::npos) {
    Messages().LiveLog(
        "Finalization failed.\r\nTry increasing recovery or confirmation\r\ndelay or changing the stop string."
        "\r\nContinuing anyway.");
  }
  if (Halted() || Queue().empty()) {
    StopProcessing();
  } else {
    Dial();
  }
}

void TModemDM::HaltProcessing() {
  TCDM::HaltProcessing();
  awaitingAnswer_ = false;
  // A halt during init goes straight to Stop. During dialling, the recover string is sent first
  // and then Stop. During stopping, nothing more is sent.
  if (Stage() == kInitStage) {
    Stop();
  } else if (Stage() == kDialStage) {
    SendLine(settings_.cmdRecover, kDialStage, [this] { Stop(); }, settings_.recoverDelay, "Recovering modem...");
  }
}

void TModemDM::ResumeProcessing() {
  TCDM::ResumeProcessing();
  // Resuming while a stop is under way restarts dialling when commands wait.
  if (!Queue().empty() && Stage() == kStopStage) Dial();
}

}  // namespace pbx
