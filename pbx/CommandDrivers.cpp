#include "pbx/CommandDrivers.h"

namespace pbx {

TCommandDrivers::TCommandDrivers(const TCDMLinks& links) : modem_(std::make_unique<TModemDM>(links)) {}

TCommandDrivers::~TCommandDrivers() = default;

void TCommandDrivers::SaveQueues() {
  if (activeTerminal_) activeTerminal_->SaveQueue();
  modem_->SaveQueue();
}

}  // namespace pbx
