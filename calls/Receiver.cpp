#include "calls/Receiver.h"

#include <algorithm>

namespace calls {

void TReceiver::Switch(bool on) {
  requesters_.clear();
  requesterCount_.store(0);
  if (on) {
    Open();
  } else {
    Close();
  }
  StoreSwitchState();
}

void TReceiver::PauseFor(bool pause, const void* requester) {
  const auto found = std::find(requesters_.begin(), requesters_.end(), requester);
  if (pause) {
    // A receiver already paused by someone else records the new requester
    // too, or the first one's resume would reopen it under the second.
    if (!Active() && !Paused()) return;
    if (Active()) StopReading();
    if (found == requesters_.end()) requesters_.push_back(requester);
  } else {
    if (requesters_.empty()) return;
    if (found != requesters_.end()) requesters_.erase(found);
    if (requesters_.empty()) ResumeReading();
  }
  requesterCount_.store(requesters_.size());
}

void TReceiver::Reconfigure(const std::function<void()>& change) {
  const bool switchedOn = SwitchedOn();
  if (switchedOn) Close();
  change();
  if (!switchedOn) return;
  Open();
  if (Paused() && Active()) StopReading();
}

}  // namespace calls
