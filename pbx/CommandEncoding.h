// Encoded PBX commands: one abbreviation letter and its argument (an
// extension code, a PIN code or a raw command), their descriptions, the
// stored form in table COMMAND ("a105 2": command, a blank, retries left) and
// the statements that read and rewrite one driver's rows.
#pragma once

#include <string>
#include <string_view>

namespace pbx {

// Letters of each driver, and the settings sections that name them.
inline constexpr std::string_view kModemLetters = "abcdx";
inline constexpr std::string_view kDefinityLetters = "mnopy";
inline constexpr std::string_view kSiemensLetters = "mnopqry";
inline constexpr std::string_view kModemSection = "Modem";
inline constexpr std::string_view kDefinitySection = "DefinitySerialTerminal";
inline constexpr std::string_view kSiemensSection = "SiemensTcpTerminal";

// Retries left: 0 rejects at the next failure, -1 retries for ever.
inline constexpr int kUnlimitedRetries = -1;
inline constexpr int kDefaultStoredRetries = 2;
inline int ClampRetries(int retries) { return retries < kUnlimitedRetries ? kUnlimitedRetries : retries; }

struct TQueueEntry {
  std::string command;
  int retries = kDefaultStoredRetries;
  bool operator==(const TQueueEntry&) const = default;
};

// Splits a stored row at its last blank. Without a blank, or when the part
// after it is not a number, the whole text is the command with 2 retries.
TQueueEntry ParseStoredCommand(std::string_view text);
std::string StoredCommandText(const TQueueEntry& entry);

// "select COMMAND from COMMAND where" and "delete from COMMAND where", each
// followed by one "(COMMAND like 'x%')" line per letter, last letter first.
// Letters are the program's own constants.
std::string SelectCommandsSql(std::string_view letters);
std::string DeleteCommandsSql(std::string_view letters);
inline constexpr const char* kAddCommandSql = "insert into COMMAND (COMMAND) values (:COMMAND)";

// The directory's descriptions of codes: "%s (%s from \"%s\" group)", or the
// code alone when the directory does not know it.
class ICodeDescriber {
 public:
  virtual ~ICodeDescriber() = default;
  virtual std::string DescribeExtension(const std::string& code) = 0;
  virtual std::string DescribePinCode(const std::string& code) = 0;
};

// "Block extension 105 (...)", "<Custom command> atz", ... A command that is
// too short or has an unknown letter gives the empty description and sets
// internalError ("Encoded command too short.", "Unsupported command abbr
// code x").
std::string DescribeCommand(std::string_view command, ICodeDescriber& describer, std::string& internalError);

// The format with its first "%s" replaced by the text (no other directive is
// interpreted, so a description never acts as a format).
std::string FillFormat(std::string_view format, std::string_view text);

}  // namespace pbx
