// Busy sections: long main-thread operations open one, so the watchdog sees
// the program busy rather than hung, and archive operations refuse to start.
// Process-wide; BeginBusy/EndBusy/BusyDepth are thread-safe.
#pragma once

namespace runtime {
class TOperatorMessages;
}

namespace runtime {

class TGuardianEvents;

// Where open sections show: the events "DialtroveMainThread" (cleared) and
// "DialtroveMainThreadBusy" (set), and the progress text "!". Start-up sets
// them and clears them (nullptr) before freeing either; both may be null.
// Not to be called while a section is open.
void SetBusyTargets(TGuardianEvents* events, runtime::TOperatorMessages* messages);

// Opens a section: depth + 1, "DialtroveMainThread" cleared,
// "DialtroveMainThreadBusy" set, progress text "!" added.
void BeginBusy();
// Closes the most recent section (its "!" removed); closing the last one
// clears "DialtroveMainThreadBusy" and sets "DialtroveMainThread". Without an
// open section reports the unexpected condition "No busy section to end." and
// changes nothing.
void EndBusy();
// Count of open sections.
int BusyDepth();

// Opens a section for its lifetime.
class TBusySection {
 public:
  TBusySection() { BeginBusy(); }
  ~TBusySection() { EndBusy(); }
  TBusySection(const TBusySection&) = delete;
  TBusySection& operator=(const TBusySection&) = delete;
};

}  // namespace runtime
