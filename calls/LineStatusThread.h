// Shows the state of the receivers in the first status panel, every 500 ms.
#pragma once

#include <string>

#include "runtime/BetterThread.h"

namespace runtime {
class TOperatorMessages;
}

namespace calls {

class TReceivers;

// What the status text is made of; a receiver that does not exist is off.
struct TLineState {
  bool SerialActive = false;
  int SerialLines = 0;  // the port's LineStatus bits
  bool SerialPaused = false;
  bool SocketActive = false;
  bool SocketConnected = false;
  bool SocketPaused = false;
};

TLineState ReadLineState(const TReceivers& receivers);

// The panel text. blinkOn alternates at every tick: a missing connection
// shows its text on one tick and nothing on the next.
std::string LineStatusText(const TLineState& state, bool blinkOn);

// Reads only flags and modem status lines, and puts the text into the panel
// on the main thread, waiting for it. Started at start-up after the
// receivers, stopped before them. receivers and messages are borrowed.
class TLineStatusThread final : public runtime::TBetterThread {
 public:
  TLineStatusThread(const TReceivers& receivers, runtime::TOperatorMessages& messages);
  ~TLineStatusThread() override;

  static constexpr int kPeriodMs = 500;

 protected:
  void Execute() override;
  // The main thread, while it stops this thread, serves its waiting request.
  void WaitHook() override;

 private:
  const TReceivers& receivers_;
  runtime::TOperatorMessages& messages_;
};

}  // namespace calls
