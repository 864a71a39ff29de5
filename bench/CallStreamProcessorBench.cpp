// Throughput of the call stream processor (Push, day file, processing passes,
// "invalid.txt") with the default schema, and its memory under flow control.
//
//   CallStreamProcessorBench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "runtime/OperatorMessages.h"
#include "calls/CallStreamProcessor.h"

namespace {

using namespace calls;

// Builds one fixed-width call line that the benchmarks expect to parse as exactly one call. The
// phone is "0888" followed by 100000 + n % 900000, so n = 0 gives 0888100000 and n = 900000 wraps
// back to it. The fixed part is 18 bytes and the padded fields are 61, so with CRLF each line is
// 81 bytes, well inside the 128-byte buffer.
std::string Line(int n) {
  char line[128];
  std::snprintf(line, sizeof line, "170326  1030  0011%7s%17s%12s%7s%3s%13s%2s\r\n", "",
                ("0888" + std::to_string(100000 + n % 900000)).c_str(), "201", "", "", "", "");
  return line;
}

// lines call lines, with noiseBytes of noise after each.
std::string Stream(int lines, int noiseBytes) {
  // With 2000 lines and 5 noise bytes, the stream is 2000 * (81 + 5) = 172000 bytes.
  std::string stream;
  for (int n = 0; n < lines; ++n) {
    stream += Line(n);
    stream.append(static_cast<std::size_t>(noiseBytes), '#');
  }
  return stream;
}

// Counts calls handed to the consumer. The count is atomic because in the threaded benchmark the
// processor's thread appends while the bench thread reads it. Relaxed order is enough because only
// the total is ever read.
class TCountingConsumer final : public ICallConsumer {
 public:
  void Append(const TCallData&) override { count.fetch_add(1, std::memory_order_relaxed); }
  std::atomic<long long> count{0};
};

// Receivers stay paused while any requester holds a pause. Since the set ignores duplicates, a
// requester that pauses twice is released by one resume.
class TReceivers final : public IReceiverControl {
 public:
  void PauseReceivers(bool pause, const void* requester) override {
    std::lock_guard lock(mutex_);
    if (pause) {
      pausedBy_.insert(requester);
    } else {
      pausedBy_.erase(requester);
    }
  }
  bool IsConnected() const override { return true; }
  // Shares the mutex with PauseReceivers, so a read never overlaps a change to the set.
  bool Paused() const {
    std::lock_guard lock(mutex_);
    return !pausedBy_.empty();
  }

 private:
  mutable std::mutex mutex_;
  std::set<const void*> pausedBy_;
};

// Events the processor schedules are dropped and never run.
class TNoScheduler final : public IEventScheduler {
 public:
  void ScheduleIn(std::string_view, std::int64_t, std::function<void()>) override {}
  void Cancel(std::string_view) override {}
};

// Leaves the computer's clock as it is.
class TUntouchedClock final : public ISystemTime {
 public:
  std::optional<std::string> SetLocal(common::TDateTime) override { return std::nullopt; }
};

// The bench thread plays the main thread: queued work runs when it says so.
class TMainQueue {
 public:
  void Post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  // Swaps the queue out under the lock and runs the work after releasing it, so work that posts
  // more work neither deadlocks nor runs in this pass; it waits for the next call.
  void RunPending() {
    std::deque<std::function<void()>> work;
    {
      std::lock_guard lock(mutex_);
      work.swap(queue_);
    }
    for (auto& w : work) w();
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

struct TRig {
  // The fakes are members declared before monitor and processor, so they already exist when the
  // constructor body hands out references to them.
  explicit TRig(bool queued) {
    // The folder name carries the process id; removing it first clears anything left by an earlier
    // run with the same id.
    dump = std::filesystem::temp_directory_path() / ("dt_bench_processor_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dump);
    // Queued: posted work waits in main until RunPending. Otherwise it runs at once on whichever
    // thread posts it.
    TPostToMain post = queued ? TPostToMain([this](std::function<void()> w) { main.Post(std::move(w)); })
                              : TPostToMain([](std::function<void()> w) { w(); });
    monitor = std::make_unique<TInputBufferMonitor>(64, 32, receivers, post);
    processor = std::make_unique<TCallStreamProcessor>(
        TCallStreamProcessorLinks{.monitor = *monitor,
                                  .receivers = receivers,
                                  .consumer = consumer,
                                  .scheduler = scheduler,
                                  .systemTime = clock,
                                  .messages = messages,
                                  .postToMain = post,
                                  .applicationLog = nullptr,
                                  .guardian = nullptr,
                                  .questions = nullptr,
                                  .storeSchemaText = {},
                                  .serveWhileStopping = {}},
        TCallStreamProcessorSettings{.dumpFolder = dump.string(), .restartSeconds = 3600,
                                     .syncSystemTime = false});
  }
  // The processor goes before the monitor it refers to, and both go before their folder is
  // removed.
  ~TRig() {
    processor.reset();
    monitor.reset();
    std::filesystem::remove_all(dump);
  }

  std::filesystem::path dump;
  TMainQueue main;
  TReceivers receivers;
  TCountingConsumer consumer;
  TNoScheduler scheduler;
  TUntouchedClock clock;
  runtime::TOperatorMessages messages;
  std::unique_ptr<TInputBufferMonitor> monitor;
  std::unique_ptr<TCallStreamProcessor> processor;
};

// Push and pass on one thread, chunk by chunk: args are noise bytes after each
// line and the chunk size.
void BM_PushAndPass(benchmark::State& state) {
  const std::string stream = Stream(2000, static_cast<int>(state.range(0)));
  const std::size_t chunk = static_cast<std::size_t>(state.range(1));
  TRig rig(false);
  for (auto _ : state) {
    // substr clamps at the end of the stream, so the last chunk may be shorter than chunk.
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      rig.processor->Push(std::string_view(stream).substr(at, chunk));
      rig.processor->ProcessPass();
    }
  }
  // Each of the 2000 lines must yield exactly one call per iteration whatever the noise; any other
  // total means calls were lost.
  if (rig.consumer.count.load() != 2000LL * static_cast<long long>(state.iterations())) {
    state.SkipWithError("calls lost");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(stream.size()) * state.iterations());
  // kIsRate divides the total call count by the elapsed time.
  state.counters["calls/s"] =
      benchmark::Counter(static_cast<double>(rig.consumer.count.load()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PushAndPass)
    ->ArgNames({"noise", "chunk"})
    ->Args({0, 512})
    ->Args({0, 4096})
    ->Args({5, 512})
    ->Args({5, 4096})
    ->Args({40, 4096})
    ->Unit(benchmark::kMillisecond);

// Peak resident set size of the process, in kilobytes on Linux. A peak never drops, so a
// difference between two readings shows only new growth.
long MaxRssKB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The processor on its own thread with flow control (64 KB buffer), input of
// state.range(0) MB pushed in 4 KB chunks whenever the receivers are not
// paused. The largest fill level and the process's peak memory growth stay
// put whatever the input length.
void BM_FlowControlledThread(benchmark::State& state) {
  const std::string line = Line(1);
  // Megabytes to bytes: 1 becomes 1048576. Pushes are whole chunks, so the input can overshoot
  // this total by up to one chunk.
  const std::size_t total = static_cast<std::size_t>(state.range(0)) << 20;
  std::string chunk;
  while (chunk.size() + line.size() <= 4096) chunk += line;  // whole lines: count is exact
  std::size_t maxFill = 0;
  long rssGrowth = 0;
  for (auto _ : state) {
    TRig rig(true);
    rig.processor->Start();
    const long rssBefore = MaxRssKB();
    std::size_t pushed = 0;
    long long lines = 0;
    while (pushed < total) {
      // Anything the monitor or processor posted runs only here, on the bench thread.
      rig.main.RunPending();
      maxFill = std::max(maxFill, rig.processor->FillLevel());
      // While paused, nothing is pushed; the loop yields and goes back to draining posted work.
      if (rig.receivers.Paused()) {
        std::this_thread::yield();
        continue;
      }
      rig.processor->Push(chunk);
      pushed += chunk.size();
      lines += static_cast<long long>(chunk.size() / line.size());
    }
    // Pushing finished before the processor's thread had consumed everything, so keep serving
    // posts until every pushed line has reached the consumer.
    while (rig.consumer.count.load() < lines) {
      rig.main.RunPending();
      std::this_thread::yield();
    }
    rssGrowth = std::max(rssGrowth, MaxRssKB() - rssBefore);
    rig.processor->Stop();
    // Runs work that was posted while the processor stopped.
    rig.main.RunPending();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(total) * state.iterations());
  state.counters["max_fill_KB"] = static_cast<double>(maxFill) / 1024.0;
  state.counters["peak_rss_growth_KB"] = static_cast<double>(rssGrowth);
}
// Real time, because the work happens on the processor's thread and not in the bench thread's CPU
// time.
BENCHMARK(BM_FlowControlledThread)
    ->ArgName("MB")
    ->Arg(1)
    ->Arg(16)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
