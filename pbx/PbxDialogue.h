// The text of the dialogue with the PBX that needs no port and no database:
// the answer buffer's rules, the modem's answers and dialled commands, the
// Definity listing and change commands, the Siemens list pages, and what may
// be sent at all. Plain functions over bytes; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pbx {

// ---- the answer buffer (the text received since the last send) ----

// Appends a received chunk; then every CR LF, and every LF left, becomes CR.
void AppendAnswer(std::string& answer, std::string_view received);
// False for an empty buffer; trailing NUL, TAB, LF, CR and blanks are
// ignored (a buffer of only those gives false); true when the rest ends with
// text.
bool AnswerEndsWith(std::string_view answer, std::string_view text);
// False for an empty buffer; trailing CRs are ignored; true when the rest is
// text, or ends with a CR followed by text.
bool LastAnswerLineIs(std::string_view answer, std::string_view text);

// ---- what may be sent ----

// No control characters (bytes below 0x20, and 0x7F): such a text can never
// end a command line early and start another.
bool SafeCommandText(std::string_view text);
// The text with each control character shown as \xNN, for logs.
std::string VisibleText(std::string_view text);

// ---- modem ----

// Section "Modem".
struct TModemSettings {
  std::string answerRoger = "OK";
  std::string answerSuccess = "BUSY";
  std::string answerFailure;
  std::string answerOther = "NO CARRIER";
  std::string cmdInit = "atx3";
  std::string cmdSend = "atdt";
  std::string cmdStop = "ath";
  std::string cmdRecover = "at";
  int rogerTimeout = 500;
  int answerTimeout = 15000;
  int recoverDelay = 500;
  std::string blockExtCommand = "*4,1,n";
  std::string unblockExtCommand = "*4,1,n";
  std::string blockPinCommand = "n";
  std::string unblockPinCommand = "n";
  bool pinThroughModem = false;
};

// Answer classes after dialling.
enum class TModemAnswer : int {
  kRoger = 0,
  kSuccess = 1,
  kFailure = 2,
  kOther = 3,
  kNone = 4,
  kAmbiguous = 5,
};

// Which of the four answers occur in the buffer (an empty answer never does).
TModemAnswer ClassifyModemAnswer(const TModemSettings& settings, std::string_view buffer);

// The dialled text of an encoded command; an empty text and internalError
// ("Modem command too short.", "Modem command abbr code x") for a bad one.
std::string ModemCommandFor(const TModemSettings& settings, std::string_view command, std::string& internalError);

// ---- Definity ----

// One record of the PBX's answer to the listing command.
struct TDefinityCor {
  std::string code;
  int cor = 0;
  bool operator==(const TDefinityCor&) const = default;
};

// Reads the records of a listing answer whose line ends are CRs: after each
// CR followed by "d" comes a code of "#", "*" and digits, then (on the same
// line) the first run of digits is its COR (0 when there is none).
std::vector<TDefinityCor> ParseDefinityCors(std::string_view answer);

// The "change authorization-code" command text for a code and a COR.
std::string DefinityChangeCommand(const std::string& code, int cor);

// ---- Siemens ----

// The entry a page shows for list n: the text after the first "List n: ", up
// to the first NUL, TAB, LF, CR or blank; empty when there is none.
std::string SiemensListEntry(std::string_view page, int n);
// The page shows list n with the text (and is the list menu: "Select List").
bool SiemensPageShows(std::string_view page, int n, std::string_view text);

}  // namespace pbx
