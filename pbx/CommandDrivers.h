// The program's command drivers, made together at start-up and freed
// together at shut-down: the modem driver, the two terminal drivers, and the
// active terminal whose queue terminal commands go to (none, the Definity or
// the Siemens driver: "ChargeAndBlock"/"pbx_type").
#pragma once

#include <memory>

#include "pbx/CDM.h"
#include "pbx/DefinitySerialTerminalDM.h"
#include "pbx/ModemDM.h"
#include "pbx/SiemensTcpTerminalDM.h"

namespace pbx {

inline constexpr int kNoTerminal = 255;
inline constexpr int kDefinityTerminal = 0;
inline constexpr int kSiemensTerminal = 1;

// Main-thread object.
class TCommandDrivers {
 public:
  // Makes and initialises the drivers: each loads its queue and settings.
  // The terminal of pbxType is active; the other one stays halted.
  TCommandDrivers(const TCDMLinks& links, TTerminalLinks terminal = {}, int pbxType = -1);
  // Frees the drivers; call SaveQueues first to keep what is queued.
  ~TCommandDrivers();
  TCommandDrivers(const TCommandDrivers&) = delete;
  TCommandDrivers& operator=(const TCommandDrivers&) = delete;

  TModemDM& Modem() { return *modem_; }
  TDefinitySerialTerminalDM& Definity() { return *definity_; }
  TSiemensTcpTerminalDM& Siemens() { return *siemens_; }
  // The active terminal driver; null when none is active.
  TCDM* ActiveTerminal() const { return activeTerminal_; }
  // 0 Definity, 1 Siemens, -1 none.
  int ActiveTerminalType() const;
  // 0 or 1 chooses a terminal, any other value (255) none. Refused (false,
  // with a live-log line) while the active terminal has pending commands,
  // unless none is chosen. The terminal given up is halted and its queue
  // saved; the one chosen reads the queue from COMMAND.
  bool SetActiveTerminal(int type);

  // Writes every queue to COMMAND (the active terminal's first, then the modem's).
  void SaveQueues();

 private:
  TCDM* TerminalOf(int type) const;

  runtime::TOperatorMessages& messages_;
  std::unique_ptr<TModemDM> modem_;
  std::unique_ptr<TDefinitySerialTerminalDM> definity_;
  std::unique_ptr<TSiemensTcpTerminalDM> siemens_;
  TCDM* activeTerminal_ = nullptr;
};

}  // namespace pbx
