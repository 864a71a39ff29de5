// The program's receivers as one: pausing and resuming all of them for a
// requester, whether a PBX is connected, and the main window's switches.
#pragma once

#include <atomic>

#include "calls/ReceiverControl.h"

namespace calls {

class TRDM;
class TSocketReceiverDM;

// Start-up sets the receivers after creating them and clears them before
// freeing them; the threads that ask IsConnected run in between.
class TReceivers final : public IReceiverControl {
 public:
  void SetSerial(TRDM* serial) { serial_.store(serial); }
  void SetSocket(TSocketReceiverDM* socket) { socket_.store(socket); }
  TRDM* Serial() const { return serial_.load(); }
  TSocketReceiverDM* Socket() const { return socket_.load(); }

  // PauseFor on every receiver that exists, serial first. Main thread.
  void PauseReceivers(bool pause, const void* requester) override;
  // The serial port reports a modem status line, or the TCP/IP receiver has
  // a connection. Any thread.
  bool IsConnected() const override;

  // The user's switches: at most one receiver is on, so switching one on
  // switches the other off first. Main thread.
  void SwitchSerial(bool on);
  void SwitchSocket(bool on);

 private:
  std::atomic<TRDM*> serial_{nullptr};
  std::atomic<TSocketReceiverDM*> socket_{nullptr};
};

}  // namespace calls
