// The program's command drivers, made together at start-up and freed
// together at shut-down: the modem driver, and the terminal whose queue
// terminal commands go to (none until a terminal driver is chosen).
#pragma once

#include <memory>

#include "pbx/CDM.h"
#include "pbx/ModemDM.h"

namespace pbx {

// Main-thread object.
class TCommandDrivers {
 public:
  // Makes and initialises the drivers: each loads its queue and settings.
  explicit TCommandDrivers(const TCDMLinks& links);
  // Frees the drivers; call SaveQueues first to keep what is queued.
  ~TCommandDrivers();
  TCommandDrivers(const TCommandDrivers&) = delete;
  TCommandDrivers& operator=(const TCommandDrivers&) = delete;

  TModemDM& Modem() { return *modem_; }
  // The active terminal driver; null when none is active.
  TCDM* ActiveTerminal() const { return activeTerminal_; }

  // Writes every queue to COMMAND (the active terminal's first, then the modem's).
  void SaveQueues();

 private:
  std::unique_ptr<TModemDM> modem_;
  TCDM* activeTerminal_ = nullptr;
};

}  // namespace pbx
