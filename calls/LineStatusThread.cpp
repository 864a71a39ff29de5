/*
 * Polls the receivers on its own thread every kPeriodMs, turns their flags and serial line bits
 * into one panel text, and hands that text to the main thread, waiting until it is shown.
 * ReadLineState takes a snapshot, LineStatusText picks the wording, and Execute loops until
 * termination is requested. While the main thread stops this thread, WaitHook lets it serve the
 * request this thread is waiting on.
 */
#include "calls/LineStatusThread.h"

#include "runtime/OperatorMessages.h"
#include "calls/RDM.h"
#include "calls/Receivers.h"
#include "calls/SerialPort.h"
#include "calls/SocketReceiverDM.h"
#include "runtime/Executor.h"

namespace calls {

TLineState ReadLineState(const TReceivers& receivers) {
  TLineState state;
  if (const TRDM* serial = receivers.Serial()) {
    state.SerialActive = serial->Active();
    // Line bits are read only from an active port, and LineStatusText looks at them only in that
    // case.
    state.SerialLines = state.SerialActive ? serial->LineStatus() : 0;
    state.SerialPaused = serial->Paused();
  }
  if (const TSocketReceiverDM* socket = receivers.Socket()) {
    state.SocketActive = socket->Active();
    state.SocketConnected = socket->IsConnected();
    state.SocketPaused = socket->Paused();
  }
  return state;
}

std::string LineStatusText(const TLineState& state, bool blinkOn) {
  if (state.SerialActive) {
    // An active port with no line up blinks; with DSR and CTS set the text is "PBX is on-line:
    // DC".
    if (state.SerialLines == 0) return blinkOn ? "NO SERIAL CONNECTION" : "";
    std::string text = "PBX is on-line: ";
    if (state.SerialLines & kLineDsr) text += 'D';
    if (state.SerialLines & kLineCts) text += 'C';
    if (state.SerialLines & kLineRing) text += 'R';
    if (state.SerialLines & kLineCarrier) text += 'L';
    return text;
  }
  if (state.SocketActive) {
    if (state.SocketConnected) return "PBX is on-line";
    return blinkOn ? "NO TCP/IP CONNECTION" : "";
  }
  // A paused receiver is not active, so it is reached only after both active cases fail.
  if (state.SerialPaused) return "Serial receiver PAUSED";
  if (state.SocketPaused) return "TCP/IP receiver PAUSED";
  return "Receiver is off";
}

TLineStatusThread::TLineStatusThread(const TReceivers& receivers, runtime::TOperatorMessages& messages)
    : receivers_(receivers), messages_(messages) {}

TLineStatusThread::~TLineStatusThread() { StopAndJoin(); }

void TLineStatusThread::Execute() {
  bool blinkOn = true;
  do {
    // blinkOn flips on every tick, so a missing connection shows its text every other tick, once
    // per second.
    const std::string text = LineStatusText(ReadLineState(receivers_), blinkOn);
    blinkOn = !blinkOn;
    // The lambda holds text by reference; the call waits for the main thread, so text is still
    // alive while it runs.
    runtime::RunInMain(true, [this, &text] { messages_.SetLineStatus(text); });
  } while (!WaitTerminated(std::chrono::milliseconds(kPeriodMs)));
}

void TLineStatusThread::WaitHook() { runtime::RunPendingInMain(); }

}  // namespace calls
