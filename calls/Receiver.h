// What the serial-port and the TCP/IP receivers share: the user's on/off
// switch and the pauses that other parts of the program request on top of it.
//
// A receiver is off (not active, no requesters), on (active) or paused (not
// active, requesters present). Switch moves between off and on and forgets
// the requesters; a pause moves on to paused; the last resume moves paused
// back to on.
//
// A pause keeps the port and the connections open and only stops reading:
// the line's own flow control (TCP's window, the serial driver's queue and
// handshake) then holds the PBX back, and no byte it has sent is thrown away
// the way closing a connection with unread data would.
//
// Main-thread object: Switch, PauseFor, Open and Close run there. Active(),
// Paused() and IsConnected() may be read from any thread.
#pragma once

#include <atomic>
#include <functional>
#include <cstddef>
#include <vector>

namespace calls {

// The settings section of the receivers.
inline constexpr const char* kReceiverSection = "Receiver";

class TReceiver {
 public:
  TReceiver() = default;
  virtual ~TReceiver() = default;
  TReceiver(const TReceiver&) = delete;
  TReceiver& operator=(const TReceiver&) = delete;

  // The user's switch: forgets the requesters, opens or closes, and stores
  // the on/off setting (on when active or paused).
  void Switch(bool on);
  // Pause: an active receiver stops reading; an active or paused one records
  // the requester (once); an off one ignores it.
  // Resume: removes the requester; when it was the last one, reads on.
  void PauseFor(bool pause, const void* requester);
  // Applies settings a port or socket takes only when it opens (port name,
  // line settings, host, port, mode): a receiver switched on is closed for
  // the change and opened again, still paused when it was.
  void Reconfigure(const std::function<void()>& change);

  bool Active() const { return active_.load(); }
  bool Paused() const { return requesterCount_.load() != 0; }
  // Whether a PBX is connected.
  virtual bool IsConnected() const = 0;

 protected:
  // Open sets active when the role permits receiving; Close clears it.
  virtual void Open() = 0;
  virtual void Close() = 0;
  // A pause and the last resume: stop reading (clearing active) and read on
  // (setting it again), keeping the port or connections. By default they
  // close and open.
  virtual void StopReading() { Close(); }
  virtual void ResumeReading() { Open(); }
  // Writes the on/off setting and commits the store.
  virtual void StoreSwitchState() = 0;

  void SetActive(bool active) { active_.store(active); }
  // On for the stored on/off setting: active or paused.
  bool SwitchedOn() const { return Active() || Paused(); }

 private:
  std::atomic<bool> active_{false};
  std::vector<const void*> requesters_;  // main thread only
  std::atomic<std::size_t> requesterCount_{0};
};

}  // namespace calls
