// The processor on its own thread, fed by the test thread playing the main
// thread: it pushes only while the receivers are not paused and runs the work
// queued to the main thread, like the event loop would.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/calls/CallStreamProcessorFixture.h"

namespace calls::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 20s;  // generous: sanitizer builds are slow

struct TStream {
  std::string bytes;
  std::string noise;  // every byte that is neither a call nor a stamp, in order
  int calls = 0;
};

TStream MakeStream(int lines) {
  TStream stream;
  for (int n = 0; n < lines; ++n) {
    stream.bytes += NumberedLine(n);
    ++stream.calls;
    if (n % 7 == 3) {
      stream.bytes += "#*@!?";
      stream.noise += "#*@!?";
    }
    if (n % 50 == 10) stream.bytes += "08:05 17/03\r\n";
  }
  return stream;
}

// Pushes the stream in chunks, honouring pauses, then waits for every call.
// Returns false when it ran out of patience.
bool Feed(TProcessorRig& rig, const std::string& bytes, std::size_t chunk, std::size_t calls) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  std::size_t at = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    rig.mainQueue.RunPending();
    if (at < bytes.size()) {
      if (rig.receivers.Paused()) {
        std::this_thread::sleep_for(1ms);
        continue;
      }
      rig.processor->Push(std::string_view(bytes).substr(at, chunk));
      at += chunk;
      continue;
    }
    if (rig.consumer.Calls().size() >= calls) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

TEST(CallStreamProcessorThreadTest, FlowControlledStreamArrivesWholeAndInOrder) {
  struct TCase {
    int pauseKB;
    std::size_t chunk;
  };
  for (const TCase& c : {TCase{1, 200}, TCase{1, 1500}, TCase{4, 37}}) {
    SCOPED_TRACE(testing::Message() << c.pauseKB << " KB, chunks of " << c.chunk);
    TProcessorRig rig(/*runMainAtOnce=*/false);
    const TStream stream = MakeStream(400);
    rig.Make(c.pauseKB).Start();
    ASSERT_TRUE(Feed(rig, stream.bytes, c.chunk, stream.calls));

    const std::vector<TCallData> calls = rig.consumer.Calls();
    ASSERT_EQ(calls.size(), static_cast<std::size_t>(stream.calls));
    for (int n = 0; n < stream.calls; ++n) {
      ASSERT_EQ(calls[n].Phone, "0888" + std::to_string(100000 + n)) << n;
    }
    std::string invalid;
    for (const std::string& line : StampedLines(rig.dump / "invalid.txt")) invalid += line;
    EXPECT_EQ(invalid, stream.noise);
    EXPECT_EQ(DayFileData(rig.dump / "2026_03_17.txt"), stream.bytes);
    // The monitor held the receivers back: no chunk met a full buffer.
    EXPECT_TRUE(rig.UnexpectedConditions().empty())
        << ::testing::PrintToString(rig.UnexpectedConditions());
    EXPECT_LE(rig.processor->Capacity(), static_cast<std::size_t>(c.pauseKB) * 1024);
    rig.processor->Stop();
    rig.mainQueue.RunPending();
    EXPECT_FALSE(rig.receivers.Paused());
  }
}

// The restart timer fires on another thread while the stream flows.
TEST(CallStreamProcessorThreadTest, RestartTimerFiresWhileCallsArrive) {
  TProcessorRig rig(/*runMainAtOnce=*/false);
  const TStream stream = MakeStream(300);
  rig.Make(1).Start();
  std::atomic<bool> feeding{true};
  std::thread scheduler([&] {
    int cycles = 0;
    while (feeding.load() || cycles == 0) {
      if (rig.scheduler.Fire("pause_receiver")) {
        std::this_thread::sleep_for(2ms);
        rig.scheduler.Fire("resume_receiver");
        ++cycles;
      }
      std::this_thread::sleep_for(1ms);
    }
  });
  const bool fed = Feed(rig, stream.bytes, 300, stream.calls);
  feeding = false;
  scheduler.join();
  rig.processor->Stop();
  rig.mainQueue.RunPending();
  ASSERT_TRUE(fed);
  EXPECT_EQ(rig.consumer.Calls().size(), static_cast<std::size_t>(stream.calls));
  EXPECT_FALSE(rig.receivers.Paused());
  for (const std::string& message : rig.sink.LiveLog()) EXPECT_EQ(message, "No calls last 1h.");
}

// Stopping right after the last chunk: what was received is still parsed.
TEST(CallStreamProcessorThreadTest, StopParsesWhatIsAlreadyBuffered) {
  TProcessorRig rig(/*runMainAtOnce=*/false);
  const TStream stream = MakeStream(100);
  rig.Make(64);
  rig.processor->Push(stream.bytes);
  rig.processor->Start();
  rig.processor->Stop();
  rig.mainQueue.RunPending();
  EXPECT_EQ(rig.consumer.Calls().size(), static_cast<std::size_t>(stream.calls));
}

// Free space falling below the threshold is said once, not at every look.
TEST(CallStreamProcessorThreadTest, LowDiskSpaceIsWarnedOncePerFall) {
  TProcessorRig rig(/*runMainAtOnce=*/false);
  std::atomic<std::uint64_t> freeBytes{5000 * kMegabyte};
  std::atomic<int> looks{0};
  TCallStreamProcessorSettings settings;
  settings.lowDiskThreshold = 1024 * kMegabyte;
  settings.diskCheckInterval = 0ms;
  const std::string dump = rig.dump.string();
  settings.freeDiskBytes = [&](const std::string& folder) -> std::optional<std::uint64_t> {
    if (folder != dump) return std::nullopt;
    ++looks;
    return freeBytes.load();
  };
  const auto lookMore = [&](int more) {
    const int target = looks.load() + more;
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (looks.load() < target && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    return looks.load() >= target;
  };
  const auto warnings = [&] {
    std::vector<std::string> found;
    for (const std::string& message : rig.sink.LiveLog()) {
      if (message.rfind(runtime::kLowDiskText, 0) == 0) found.push_back(message);
    }
    return found;
  };
  rig.Make(64, settings).Start();
  ASSERT_TRUE(lookMore(2));
  EXPECT_TRUE(warnings().empty());
  freeBytes = 100 * kMegabyte;
  ASSERT_TRUE(lookMore(6));
  EXPECT_EQ(warnings(), std::vector<std::string>{std::string(runtime::kLowDiskText) + "100"});
  freeBytes = 5000 * kMegabyte;
  ASSERT_TRUE(lookMore(2));
  freeBytes = 200 * kMegabyte;
  ASSERT_TRUE(lookMore(4));
  EXPECT_EQ(warnings().size(), 2u);
  rig.processor->Stop();
  rig.mainQueue.RunPending();
}

}  // namespace
}  // namespace calls::test
