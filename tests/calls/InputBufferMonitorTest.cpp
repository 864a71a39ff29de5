/*
 * Tests an input-buffer monitor that turns reported fill levels into pause and resume requests on
 * its receivers and into gauge updates. Fake receivers and a fake gauge record every call.
 * RunAtOnce makes work posted to the main thread run inside ReportFill, so each report's effect
 * can be checked on the next line; the last test queues posted work instead, to see what it does
 * when it runs later.
 */
#include "calls/InputBufferMonitor.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace calls {
namespace {

// Receivers that remember whether the monitor holds them paused.
class TFakeReceivers final : public IReceiverControl {
 public:
  // Every request is kept in order, so Paused reflects only the latest one, and no request at all
  // counts as running.
  void PauseReceivers(bool pause, const void* requester) override {
    requests.push_back(pause);
    lastRequester = requester;
  }
  bool IsConnected() const override { return true; }
  bool Paused() const { return !requests.empty() && requests.back(); }

  std::vector<bool> requests;
  // Lets a test check that the monitor passes itself as the requester.
  const void* lastRequester = nullptr;
};

struct TGaugeShown {
  std::size_t maximum;
  std::size_t position;
  TGaugeColour colour;
};

class TFakeGauge final : public IInputBufferGauge {
 public:
  void ShowInputBuffer(std::size_t maximum, std::size_t position, TGaugeColour colour) override {
    shown.push_back({maximum, position, colour});
  }
  std::vector<TGaugeShown> shown;
};

TPostToMain RunAtOnce() {
  return [](std::function<void()> work) { work(); };
}

TEST(InputBufferMonitorTest, ThresholdsFromSettings) {
  struct TCase {
    int pauseKB;
    int resumeKB;
    std::size_t pause;
    std::size_t resume;
  };
  // Each KB value is multiplied by 1024, a value below 1 becomes 1 KB, and resume is then capped
  // at pause: -3/5 gives a 1 KB pause, which pulls the 5 KB resume down to 1 KB.
  const TCase cases[] = {
      {64, 32, 65536, 32768},
      {64, 100, 65536, 65536},  // resume never above pause
      {0, 0, 1024, 1024},       // a stored 0 counts as 1 KB
      {-3, 5, 1024, 1024},
      {1024, 1, 1048576, 1024},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pauseKB << "/" << c.resumeKB);
    TFakeReceivers receivers;
    TInputBufferMonitor monitor(c.pauseKB, c.resumeKB, receivers, RunAtOnce());
    EXPECT_EQ(monitor.PauseThreshold(), c.pause);
    EXPECT_EQ(monitor.ResumeThreshold(), c.resume);
    EXPECT_EQ(monitor.GetPauseKB(), static_cast<int>(c.pause / 1024));
    EXPECT_EQ(monitor.GetResumeKB(), static_cast<int>(c.resume / 1024));
  }
}

TEST(InputBufferMonitorTest, PausesAtThresholdAndResumesBelowTheLowerOne) {
  struct TStep {
    std::size_t level;
    bool paused;
  };
  // Hysteresis with 64 KB pause and 32 KB resume: it pauses from 65536 bytes, stays paused down to
  // 32768 and resumes only at 32767; a later 40000 does not pause again.
  const std::vector<TStep> defaults = {
      {65535, false}, {65536, true}, {40000, true}, {32768, true},
      {32767, false}, {40000, false}, {70000, true}, {0, false},
  };
  // Resume is capped at 65536, equal to pause, so any level below 65536 resumes at once.
  const std::vector<TStep> resumeAbovePause = {  // resume 100 KB with pause 64 KB
      {65536, true}, {65535, false}, {65536, true}, {65537, true}};
  struct TCase {
    int resumeKB;
    const std::vector<TStep>* steps;
  };
  for (const TCase& c : {TCase{32, &defaults}, TCase{100, &resumeAbovePause}}) {
    TFakeReceivers receivers;
    TInputBufferMonitor monitor(64, c.resumeKB, receivers, RunAtOnce());
    for (const TStep& step : *c.steps) {
      SCOPED_TRACE(testing::Message() << "resume " << c.resumeKB << " KB, level " << step.level);
      monitor.ReportFill(step.level);
      EXPECT_EQ(receivers.Paused(), step.paused);
    }
    EXPECT_EQ(receivers.lastRequester, &monitor);
  }
}

TEST(InputBufferMonitorTest, LoweringPauseBelowResumeLowersResumeAndResizes) {
  TFakeReceivers receivers;
  TFakeGauge gauge;
  TInputBufferMonitor monitor(64, 32, receivers, RunAtOnce(), &gauge);
  std::vector<std::size_t> resized;
  monitor.SetResizeCallback([&](std::size_t capacity) { resized.push_back(capacity); });

  // Pause drops below the 32 KB resume, so resume follows it to 16384, and the gauge's maximum is
  // the new pause threshold.
  monitor.SetPauseKB(16);
  EXPECT_EQ(monitor.PauseThreshold(), 16384u);
  EXPECT_EQ(monitor.ResumeThreshold(), 16384u);
  ASSERT_FALSE(gauge.shown.empty());
  EXPECT_EQ(gauge.shown.back().maximum, 16384u);

  monitor.SetPauseKB(128);  // raising it again leaves the resume threshold where it went
  EXPECT_EQ(monitor.ResumeThreshold(), 16384u);
  monitor.SetResumeKB(200);
  EXPECT_EQ(monitor.ResumeThreshold(), 131072u);
  monitor.SetResumeKB(0);
  EXPECT_EQ(monitor.ResumeThreshold(), 1024u);
  // Only pause changes reach the resize callback (16 KB, then 128 KB); resume changes, including
  // the capped 200 KB, call it not at all.
  EXPECT_EQ(resized, (std::vector<std::size_t>{16384, 131072}));

  monitor.SetResizeCallback({});
  monitor.SetPauseKB(8);
  EXPECT_EQ(resized.size(), 2u);
}

TEST(InputBufferMonitorTest, GaugeColourRunsFromStartToEndThenRed) {
  struct TCase {
    std::size_t level;
    TGaugeColour colour;
  };
  // The colour is interpolated linearly from {192,220,192} at 0 to {128,0,0} at the maximum: at
  // 512 of 1024 each channel is halfway, 220 down to 110; anything above the maximum is pure red.
  const TCase cases[] = {
      {0, {192, 220, 192}},
      {512, {160, 110, 96}},
      {256, {176, 165, 144}},
      {1024, {128, 0, 0}},
      {1025, {255, 0, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(GaugeColour(c.level, 1024), c.colour);
  }

  TFakeReceivers receivers;
  TFakeGauge gauge;
  // A 1 KB pause makes the maximum 1024, while the position is shown as reported, even beyond it.
  TInputBufferMonitor monitor(1, 1, receivers, RunAtOnce(), &gauge);
  monitor.ReportFill(2000);
  ASSERT_EQ(gauge.shown.size(), 1u);
  EXPECT_EQ(gauge.shown[0].maximum, 1024u);
  EXPECT_EQ(gauge.shown[0].position, 2000u);
  EXPECT_EQ(gauge.shown[0].colour, (TGaugeColour{255, 0, 0}));
}

// Reports queued to the main thread act on the level last reported, so a
// stale "full" queued from the processor cannot pause an emptied buffer.
TEST(InputBufferMonitorTest, QueuedReportsActOnTheLatestLevel) {
  std::vector<std::function<void()>> queue;
  TPostToMain collect = [&](std::function<void()> work) { queue.push_back(std::move(work)); };
  TFakeReceivers receivers;
  {
    TInputBufferMonitor monitor(64, 32, receivers, collect);
    monitor.ReportFill(70000);
    monitor.ReportFill(100);
    // The second report comes before the first has run, so it queues nothing new.
    ASSERT_EQ(queue.size(), 1u);
    queue[0]();
    // The one queued task reads the latest level, 100, and only asks to resume.
    EXPECT_EQ(receivers.requests, std::vector<bool>{false});

    monitor.ReportFill(70000);
    ASSERT_EQ(queue.size(), 2u);  // a new report after the queued one ran
  }
  queue[1]();  // the monitor is gone: queued work does nothing
  EXPECT_EQ(receivers.requests.size(), 1u);
}

}  // namespace
}  // namespace calls
