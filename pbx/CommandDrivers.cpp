/*
 * Builds the modem driver and both terminal drivers from one set of links, and keeps a pointer to
 * the one terminal whose queue is live. A terminal is built halted unless its type matches
 * pbxType, and every terminal that is not active forgets its loaded queue at once. A later switch
 * halts the old terminal and saves its queue before the new one loads its own.
 */
#include "pbx/CommandDrivers.h"

#include "runtime/OperatorMessages.h"

namespace pbx {

namespace {

// Returns a copy of the links with startHalted set when halted is true; a flag that is already set
// is kept and never cleared.
TCDMLinks Halted(TCDMLinks links, bool halted) {
  links.startHalted = links.startHalted || halted;
  return links;
}

}  // namespace

TCommandDrivers::TCommandDrivers(const TCDMLinks& links, TTerminalLinks terminal, int pbxType)
    : messages_(links.messages), modem_(std::make_unique<TModemDM>(links)) {
  // Both terminals handle m, n, o, p and y: only the active one keeps the
  // stored rows in memory, so nothing is queued twice.
  definity_ = std::make_unique<TDefinitySerialTerminalDM>(Halted(links, pbxType != kDefinityTerminal), terminal);
  siemens_ = std::make_unique<TSiemensTcpTerminalDM>(Halted(links, pbxType != kSiemensTerminal), terminal);
  activeTerminal_ = TerminalOf(pbxType);
  // With pbxType -1 or 255, TerminalOf gives null, so both terminals forget their queues.
  if (activeTerminal_ != definity_.get()) definity_->ForgetQueue();
  if (activeTerminal_ != siemens_.get()) siemens_->ForgetQueue();
}

TCommandDrivers::~TCommandDrivers() = default;

TCDM* TCommandDrivers::TerminalOf(int type) const {
  if (type == kDefinityTerminal) return definity_.get();
  if (type == kSiemensTerminal) return siemens_.get();
  return nullptr;
}

int TCommandDrivers::ActiveTerminalType() const {
  if (activeTerminal_ == definity_.get()) return kDefinityTerminal;
  if (activeTerminal_ == siemens_.get()) return kSiemensTerminal;
  return -1;
}

bool TCommandDrivers::SetActiveTerminal(int type) {
  TCDM* chosen = TerminalOf(type);
  // Choosing the current terminal again succeeds without touching any queue; this includes
  // choosing none while none is active.
  if (chosen == activeTerminal_) return true;
  // Switching to none (255) is allowed even with pending commands. Any other value, including an
  // unknown type that maps to null, is refused while commands wait.
  if (activeTerminal_ && type != kNoTerminal && activeTerminal_->Count() != 0) {
    messages_.LiveLog("Cannot change PBX type while there are pending commands.");
    return false;
  }
  if (activeTerminal_) {
    activeTerminal_->SetHalted(true);
    activeTerminal_->SaveQueue();
  }
  activeTerminal_ = chosen;
  if (activeTerminal_) activeTerminal_->LoadQueue();
  return true;
}

void TCommandDrivers::SaveQueues() {
  if (activeTerminal_) activeTerminal_->SaveQueue();
  modem_->SaveQueue();
}

}  // namespace pbx
