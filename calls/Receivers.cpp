/*
 * Sends pauses, connection queries and the user's switches to whichever of the two receivers is
 * set; either pointer may be null.
 */
#include "calls/Receivers.h"

#include "calls/RDM.h"
#include "calls/SocketReceiverDM.h"

namespace calls {

void TReceivers::PauseReceivers(bool pause, const void* requester) {
  if (TRDM* serial = Serial()) serial->PauseFor(pause, requester);
  if (TSocketReceiverDM* socket = Socket()) socket->PauseFor(pause, requester);
}

bool TReceivers::IsConnected() const {
  const TRDM* serial = Serial();
  const TSocketReceiverDM* socket = Socket();
  return (serial && serial->IsConnected()) || (socket && socket->IsConnected());
}

void TReceivers::SwitchSerial(bool on) {
  TSocketReceiverDM* socket = Socket();
  // The other receiver is switched off before this one opens, so the two are never on together;
  // switching off touches only this one.
  if (on && socket) socket->Switch(false);
  if (TRDM* serial = Serial()) serial->Switch(on);
}

void TReceivers::SwitchSocket(bool on) {
  TRDM* serial = Serial();
  // Mirrors SwitchSerial: the serial receiver goes off first.
  if (on && serial) serial->Switch(false);
  if (TSocketReceiverDM* socket = Socket()) socket->Switch(on);
}

}  // namespace calls
