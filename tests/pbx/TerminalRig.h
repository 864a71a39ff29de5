// The terminal drivers on a real database, with the PBX played by the test:
// a Definity administration port on a pseudo-terminal.
#pragma once

#include <map>
#include <set>

#include "calls/ReceiverControl.h"
#include "pbx/DefinitySerialTerminalDM.h"
#include "pbx/SecretBox.h"
#include "pbx/SiemensTcpTerminalDM.h"
#include "tests/pbx/ModemRig.h"

namespace pbx::test {

// Records the pause requests of the drivers.
class TRecordingReceivers final : public calls::IReceiverControl {
 public:
  // Keyed by requester, so repeated pauses by one driver leave one entry while pauses counts each
  // request; releasing an unknown requester changes nothing.
  void PauseReceivers(bool pause, const void* requester) override {
    if (pause) {
      paused.insert(requester);
      ++pauses;
    } else {
      paused.erase(requester);
    }
  }
  // Always reports no connection.
  bool IsConnected() const override { return false; }
  std::set<const void*> paused;
  int pauses = 0;
};

// The drivers get this key through TTerminalLinks, and SealSecret uses it for login_pass, so the
// drivers can unseal the password.
inline const std::string kTestKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// The PBX's administration port in the direct command mode: authorization
// codes with their COR. Lines sent by the driver are collected up to the
// closing "t" of each command block and answered.
class TSimulatedDefinity {
 public:
  // Polls the master end every 5 ms; stage tells it when a driver session starts and ends.
  TSimulatedDefinity(calls::testing::TPseudoTerminal& line, std::function<int()> stage)
      : line_(line), stage_(std::move(stage)) {
    QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
    poll_.start(5);
  }

  std::string greeting = "\r\nLogin: ";  // "" says nothing when the port opens
  std::string loginName = "dadmin";
  std::string password = "s3cret";
  bool acceptTerminalType = true;
  bool answerList = true;
  std::map<std::string, int> cors;       // the PBX's codes and their COR
  std::vector<std::string> lines;        // every line received
  std::vector<std::string> commands;     // the first line of every command block
  // Counts the sessions that got past the terminal type.
  int logins = 0;

 private:
  // The greeting goes out once when the stage becomes 1 and is re-armed at stage 0 for the next
  // session.
  void Poll() {
    const int stage = stage_();
    if (stage == 1 && !greeted_) {
      greeted_ = true;
      if (!greeting.empty()) line_.Send(greeting);
    }
    if (stage == 0) greeted_ = false;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(line_.Master(), buffer, sizeof buffer)) > 0) pending_.append(buffer, static_cast<size_t>(n));
    std::size_t end;
    while ((end = pending_.find("\r\n")) != std::string::npos) {
      const std::string text = pending_.substr(0, end);
      pending_.erase(0, end + 2);
      lines.push_back(text);
      Answer(text);
    }
  }

  // A wrong name keeps state 0, a wrong password goes back to 0, and a terminal type other than
  // "ossis3" (or any when refused) stays in state 2.
  void Answer(const std::string& text) {
    if (state_ == 0) {  // login name
      if (text == loginName) {
        line_.Send("\r\nPassword: ");
        state_ = 1;
      } else {
        line_.Send("\r\nLogin incorrect\r\nLogin: ");
      }
    } else if (state_ == 1) {
      if (text == password) {
        line_.Send("\r\nTerminal Type (513, 715, 4410, 4425, VT220): [513] ");
        state_ = 2;
      } else {
        line_.Send("\r\nLogin incorrect\r\nLogin: ");
        state_ = 0;
      }
    } else if (state_ == 2) {
      if (text == "ossis3" && acceptTerminalType) {
        ++logins;
        line_.Send("\r\nt\r\n");
        state_ = 3;
      } else {
        line_.Send("\r\nUnknown terminal type\r\n");
      }
    } else if (text == "t") {
      Execute();
      block_.clear();
    } else {
      block_.push_back(text);
    }
  }

  void Execute() {
    const std::string first = block_.empty() ? std::string() : block_.front();
    commands.push_back(first);
    if (first == "clogoff") {
      state_ = 0;
      line_.Send("\r\nLogin: ");
    } else if (first == "clist authorization-code") {
      // The block is still recorded in commands when the list is refused.
      if (!answerList) {
        line_.Send("e1 0000 Command busy\r\n");
        return;
      }
      std::string page = "f0001ff00\t0002ff00\r\n";
      for (const auto& [code, cor] : cors) page += "d" + code + "\t" + std::to_string(cor) + "\r\n";
      line_.Send(page + "t\r\n");
    } else if (first.rfind("cchange authorization-code ", 0) == 0 && block_.size() == 5) {
      const std::string code = first.substr(27);
      auto found = cors.find(code);
      // An unknown code or a mismatched fourth line leaves cors unchanged.
      if (found == cors.end() || block_[3] != "d" + code) {
        line_.Send("e1 0001 Invalid authorization code\r\n");
        return;
      }
      found->second = std::stoi(block_[4].substr(1));
      line_.Send("t\r\n");
    } else {
      line_.Send("e1 0000 Invalid command\r\n");
    }
  }

  calls::testing::TPseudoTerminal& line_;
  std::function<int()> stage_;
  QTimer poll_;
  std::string pending_;
  std::vector<std::string> block_;
  bool greeted_ = false;
  int state_ = 0;
};

class TTerminalRig : public TModemRig {
 public:
  // The serial section is the default; a derived rig passes its own section.
  explicit TTerminalRig(std::string section = std::string(kDefinitySection)) : section_(std::move(section)) {
    // Points the driver at the pseudo-terminal's slave end.
    SetTerm("terminal", line.SlavePath() + ",9600,3,0,0,0,0,0,-1");
    SetTerm("queue_halted", "0");
    SetTerm("connect_delay", "150");  // the serial channel polls every 50 ms
    SetTerm("login_delay", "150");
    SetTerm("command_delay", "150");
    SetTerm("iteration_delay", "120");
    // Stored sealed with kTestKey, the same key both Make methods pass to the drivers.
    SetTerm("login_pass", SealSecret("s3cret", kTestKey));
  }
  // The drivers go before the rest of the rig, the serial one first.
  ~TTerminalRig() {
    definity.reset();
    siemens.reset();
  }

  void SetTerm(const std::string& key, const std::string& value) { settings->WriteString(section_, key, value); }

  // Replaces any earlier driver of the same kind; the reference lasts until the next call or the
  // rig's end.
  TDefinitySerialTerminalDM& MakeDefinity() {
    definity = std::make_unique<TDefinitySerialTerminalDM>(Links(), TTerminalLinks{&receivers, kTestKey});
    return *definity;
  }
  TSiemensTcpTerminalDM& MakeSiemens() {
    siemens = std::make_unique<TSiemensTcpTerminalDM>(Links(), TTerminalLinks{&receivers, kTestKey});
    return *siemens;
  }
  TCDMLinks Links() {
    return TCDMLinks{.database = main, .settings = *settings, .messages = messages, .describer = describer,
                     .questions = nullptr, .logFolder = logs.string()};
  }

  // Adds a PIN code row with the terminal columns.
  void AddCode(const std::string& code, int cor, int oldCor, const std::string& fullCode) {
    // The not-exists guard lets every AddCode call share one Staff group row.
    Execute("insert into GROUPS (NAME) select 'Staff' from RDB$DATABASE where not exists "
            "(select 1 from GROUPS where NAME = 'Staff')");
    // COR -1 means the code holds no list; money, interval and last reset are fixed for every row.
    Execute("insert into PIN_CODE (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, LAST_RESET, "
            "COR, OLDCOR, FULL_CODE) values ('" + code + "', 'Owner " + code + "', 'Staff', 10, 10, 7, 46000, " +
            std::to_string(cor) + ", " + std::to_string(oldCor) + ", '" + fullCode + "')");
  }
  // "CODE COR OLDCOR FULL_CODE" of one row; empty when missing.
  std::string CodeRow(const std::string& code) {
    // Columns are joined with spaces and the group follows "|", e.g. "555 2 -1 99555|Staff".
    const auto rows = Rows("select CODE || ' ' || COR || ' ' || OLDCOR || ' ' || FULL_CODE || '|' || GROUP_NAME "
                           "from PIN_CODE where CODE = '" + code + "'");
    return rows.empty() ? std::string() : rows.front();
  }

  std::string section_;
  TRecordingReceivers receivers;
  std::unique_ptr<TDefinitySerialTerminalDM> definity;
  std::unique_ptr<TSiemensTcpTerminalDM> siemens;
};

}  // namespace pbx::test
