/*
 * Tests the line-status text and the thread that shows it. The first test checks `LineStatusText`
 * for each mix of serial and socket flags, with the blink phase on and off. The second drives a
 * serial receiver over a pseudo-terminal from the main thread while a `TLineStatusThread` reads
 * the receivers and sends its text through the operator messages. A recorder collects those texts,
 * and a helper waits for runs of them in order. Once the thread's scope ends, no more texts
 * arrive.
 */
#include "calls/LineStatusThread.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "runtime/OperatorMessages.h"
#include "calls/RDM.h"
#include "calls/Receivers.h"
#include "calls/SerialPort.h"
#include "runtime/Executor.h"
#include "runtime/IniFile.h"
#include "tests/calls/PseudoTerminal.h"
#include "tests/calls/ReceiverTestSupport.h"
#include "tests/calls/SettingsStore.h"

// The settings store's database engine is not built for ThreadSanitizer; what
// it reports about its own locks is not ours to judge.
extern "C" const char* __tsan_default_suppressions() {
  // Each line names a report kind and the library whose reports of that kind are dropped.
  return "deadlock:libEngine12.so\n"
         "deadlock:libfbclient.so\n"
         "race:libEngine12.so\n"
         "race:libfbclient.so\n";
}

namespace calls {
namespace {

TEST(LineStatusTextTest, EachStateHasItsText) {
  struct {
    TLineState state;
    const char* blinkOn;
    const char* blinkOff;
  } const cases[] = {
      {{}, "Receiver is off", "Receiver is off"},
      {{.SerialActive = true}, "NO SERIAL CONNECTION", ""},
      {{.SerialActive = true, .SerialLines = kLineCts}, "PBX is on-line: C", "PBX is on-line: C"},
      {{.SerialActive = true, .SerialLines = kLineCts | kLineDsr | kLineRing | kLineCarrier},
       "PBX is on-line: DCRL", "PBX is on-line: DCRL"},
      {{.SerialActive = true, .SerialLines = kLineDsr | kLineCarrier}, "PBX is on-line: DL", "PBX is on-line: DL"},
      {{.SerialActive = true, .SocketActive = true, .SocketConnected = true}, "NO SERIAL CONNECTION", ""},
      {{.SocketActive = true}, "NO TCP/IP CONNECTION", ""},
      {{.SocketActive = true, .SocketConnected = true}, "PBX is on-line", "PBX is on-line"},
      {{.SerialPaused = true, .SocketPaused = true}, "Serial receiver PAUSED", "Serial receiver PAUSED"},
      {{.SocketPaused = true}, "TCP/IP receiver PAUSED", "TCP/IP receiver PAUSED"},
      {{.SerialPaused = true, .SocketActive = true, .SocketConnected = true}, "PBX is on-line", "PBX is on-line"},
  };
  // A state whose blink-off text is empty shows as a blinking warning; a steady state gives the
  // same text in both phases.
  for (const auto& c : cases) {
    EXPECT_EQ(LineStatusText(c.state, true), c.blinkOn);
    EXPECT_EQ(LineStatusText(c.state, false), c.blinkOff);
  }
}

// The thread reads the receivers while the main thread opens, pauses and
// closes them, and shows its text on the main thread.
TEST(LineStatusThreadTest, ShowsTheReceiversStateEveryTickOnTheMainThread) {
  testing::TestApp();
  runtime::TOperatorMessages messages;
  runtime::TExecutor executor(&messages);
  testing::TLiveLogRecorder panel(messages);
  testing::TSettingsStore settings;
  testing::TCollectingSink sink;
  TReceiverRole role;
  testing::TPseudoTerminal pty;
  // Points the serial receiver at the slave side of the pseudo-terminal; the other fields are left
  // as given.
  settings.Store().WriteString(kReceiverSection, "com_port_info", pty.SlavePath() + ",9600,3,0,0,0,0,-1,-1");
  TRDM serial(settings.Store(), messages, sink, role);
  TReceivers receivers;
  receivers.SetSerial(&serial);

  // The texts, in a row, among those shown since the last call.
  size_t seen = 0;
  // Looks for the texts as one unbroken run, starting at `seen`, and moves `seen` past the match.
  // For example, with all = {off, off, NO, "", NO} and seen 0, a search for {NO, "", NO} matches
  // at 2 and leaves seen at 5.
  const auto shown = [&](const std::vector<std::string>& texts) {
    const bool found = QTest::qWaitFor(
        [&] {
          const std::vector<std::string> all = panel.LineTexts();
          const auto at = std::search(all.begin() + static_cast<long>(seen), all.end(), texts.begin(), texts.end());
          if (at == all.end()) return false;
          seen = static_cast<size_t>(at - all.begin()) + texts.size();
          return true;
        },
        5000);
    // Skips everything shown so far, even after a timeout, so the next call sees only newer texts.
    seen = std::max(seen, panel.LineTexts().size());
    return found;
  };
  {
    // The thread lives only in this block, so leaving it stops the thread before the count below
    // is taken.
    TLineStatusThread thread(receivers, messages);
    thread.Start();
    EXPECT_TRUE(shown({"Receiver is off"}));
    serial.Switch(true);
    // A pseudo-terminal has no status lines: the warning blinks.
    EXPECT_TRUE(shown({"NO SERIAL CONNECTION", "", "NO SERIAL CONNECTION"}));
    // The requester's address marks who holds the pause; releasing it needs the same pointer.
    const int requester = 0;
    serial.PauseFor(true, &requester);
    EXPECT_TRUE(shown({"Serial receiver PAUSED"}));
    serial.PauseFor(false, &requester);
    serial.Switch(false);
    EXPECT_TRUE(shown({"Receiver is off"}));
  }
  const size_t count = panel.LineTexts().size();
  // Three periods without a new text show that the stopped thread posts nothing more.
  QTest::qWait(3 * TLineStatusThread::kPeriodMs);
  EXPECT_EQ(panel.LineTexts().size(), count);
  receivers.SetSerial(nullptr);
}

}  // namespace
}  // namespace calls
