// The receivers as the input buffer monitor and the call stream processor see
// them: pause and resume on behalf of a requester, and whether a PBX is
// connected.
#pragma once

#include <functional>

namespace calls {

class IReceiverControl {
 public:
  virtual ~IReceiverControl() = default;
  // Pauses (pause = true) or resumes every receiver on behalf of requester;
  // a receiver reopens when its last requester has resumed it. Called on the
  // main thread only.
  virtual void PauseReceivers(bool pause, const void* requester) = 0;
  // Whether any receiver has a PBX connected (modem status lines, TCP/IP
  // connection). Called from any thread.
  virtual bool IsConnected() const = 0;
};

// Runs a piece of work on the main thread without waiting for it: at once
// when already there, else queued. The program's is MainThreadPoster()
// (calls/CallStreamLinks.h); tests run the work in place or collect it.
using TPostToMain = std::function<void(std::function<void()>)>;

}  // namespace calls
