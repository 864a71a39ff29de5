// The road of a call from the PBX's serial line through the serial receiver
// into the call stream processor.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "runtime/OperatorMessages.h"
#include "calls/CallStreamProcessor.h"
#include "calls/RDM.h"
#include "calls/ReceivedDataSink.h"
#include "calls/Receivers.h"
#include "runtime/Executor.h"
#include "runtime/IniFile.h"
#include "tests/calls/PseudoTerminal.h"
#include "tests/calls/SettingsStore.h"

namespace calls {
namespace {

// Keeps a copy of every call the processor hands on; Calls() returns a snapshot.
class TCollectedCalls final : public ICallConsumer {
 public:
  void Append(const TCallData& call) override {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
  }
  std::vector<TCallData> Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;  // the processor thread appends, the test reads
  std::vector<TCallData> calls_;
};

// Drops every scheduled job and every cancel, so no timed work of the processor runs.
class TNoScheduler final : public IEventScheduler {
 public:
  void ScheduleIn(std::string_view, std::int64_t, std::function<void()>) override {}
  void Cancel(std::string_view) override {}
};

// Refuses to set the local time, leaving the machine's clock alone.
class TUntouchedClock final : public ISystemTime {
 public:
  std::optional<std::string> SetLocal(common::TDateTime) override { return "not in tests"; }
};

TEST(ReceiverToProcessorTest, CallLinesFromTheSerialLineReachTheCallConsumer) {
  // The application object must exist before the receiver's Qt objects are built.
  testing::TestApp();
  runtime::TOperatorMessages messages;
  runtime::TExecutor executor(&messages);
  testing::TSettingsStore settings;
  const std::filesystem::path dump = dbtest::MakeTempFolder();
  TReceivers receivers;
  // The monitor pauses the receivers directly here and posts its work to the main thread.
  TInputBufferMonitor monitor(64, 32, receivers, MainThreadPoster());
  TCollectedCalls consumer;
  TNoScheduler scheduler;
  TUntouchedClock clock;
  TCallStreamProcessor processor(
      TCallStreamProcessorLinks{.monitor = monitor,
                                .receivers = receivers,
                                .consumer = consumer,
                                .scheduler = scheduler,
                                .systemTime = clock,
                                .messages = messages,
                                .postToMain = MainThreadPoster(),
                                .storeSchemaText = {}},
      TCallStreamProcessorSettings{dump.string(), 3600, false});
  // The doubled backslashes put the escape text \r\n into the schema. A line is three extension
  // characters, a space, ten number characters and the line end, as in "201 0888123456\r\n".
  ASSERT_TRUE(processor.SetSchema("(EXTENSION:3) (NUMBER:10)\\r\\n", false));
  processor.Start();

  testing::TPseudoTerminal pty;
  settings.Store().WriteString(kReceiverSection, "com_port_info", pty.SlavePath() + ",9600,3,0,0,0,0,-1,-1");
  settings.Store().WriteBool(kReceiverSection, "com_port_active", true);
  TReceiverRole role;
  TCallStreamSink sink(processor);
  {
    TRDM serial(settings.Store(), messages, sink, role);
    receivers.SetSerial(&serial);
    // The second call is split across two writes, so the processor must join "202 " with the rest
    // before it forms a call.
    pty.Send("201 0888123456\r\n202 ");
    pty.Send("0035929876\r\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return consumer.Calls().size() == 2; }, 5000));
    receivers.SetSerial(nullptr);
  }
  // Stopped before the final read, so nothing more can be appended.
  processor.StopAndJoin();
  const std::vector<TCallData> calls = consumer.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Extension, "201");
  EXPECT_EQ(calls[0].Phone, "0888123456");
  EXPECT_EQ(calls[1].Extension, "202");
  EXPECT_EQ(calls[1].Phone, "0035929876");
  std::filesystem::remove_all(dump);
}

}  // namespace
}  // namespace calls
