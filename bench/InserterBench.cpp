// Calls per second into a database (embedded engine, a local file with forced
// writes, as the program runs it) for a backlog of default-format call lines:
//
//   pipeline/5     the processor thread parses, the inserter prices (10-rule
//                  script) and writes a batch every 5 calls on the main thread
//   pipeline/1000  the same with a buffer of 1000 calls
//   direct         the limit: the same statements (registration, insert,
//                  charge) executed directly, one transaction per 1000 calls
//   day_file_sync  pipeline/5 with the day file written back (fdatasync)
//                  never, after every chunk, or once a second
//   rules          pipeline with 20 alert rules checked beside it (0: none);
//                  "checked" is the rate until the alert worker has checked
//                  the last call too
//
//   InserterBench [--calls=N] [benchmark flags]     (N defaults to 100000)
//
// The ratios of the three figures are printed after the runs.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "runtime/OperatorMessages.h"
#include "calls/CallStreamLinks.h"
#include "calls/CallStreamProcessor.h"
#include "calls/CallString.h"
#include "alerts/AlertWorker.h"
#include "calls/Inserter.h"
#include "runtime/IniFile.h"
#include "db/Database.h"
#include "runtime/Executor.h"
#include "runtime/SchedulerThread.h"
#include "tariff/TariffManager.h"
#include "tests/db/TempDatabase.h"

namespace {

using namespace calls;

// Replaced by --calls=N in main before any benchmark runs.
int gCalls = 100000;
// Keyed by the names built in BM_Pipeline and BM_Direct; main prints them in name order and looks
// three of them up by exact name.
std::map<std::string, double> gRates;  // calls per second by benchmark

// Ten rules; most numbers fall through to the ninth.
const char* const kScript =
    "if phone: 112, 150, 160; then rawcharge = 0; endif\r\n"
    "if phone: 00; time: from 20:00 to 08:00; then rawcharge = duration * 0.02; endif\r\n"
    "if phone: 00; then rawcharge = duration * 0.03; endif\r\n"
    "if phone: 0700, 0900; then rawcharge = roundup(duration / 60) * 1.2; endif\r\n"
    "if phone: 087, 088, 089; week: 0000011; then rawcharge = duration * 0.004; endif\r\n"
    "if phone: 087, 089; then pulses = roundup(duration * 11 / 60); rawcharge = pulses * 0.08; endif\r\n"
    "if extension: 299; then rawcharge = 0; endif\r\n"
    "if type: 9; duration: from 0 to 5; then rawcharge = 0; endif\r\n"
    "if phone: 088; then pulses = roundup(duration * 7 / 60); rawcharge = pulses * 0.06; endif\r\n"
    "if then rawcharge = duration * 0.001; endif\r\n";

// 50 extensions; every fourth call with one of 20 PIN codes.
TCallData BacklogCall(int n) {
  TCallData call;
  // Offsets are (n % 40000) seconds from a fixed base instant, expressed as days. For example, n =
  // 3600 is one hour after the base.
  call.DateTime = *common::EncodeDateTime({2026, 3, 17, 10, 0, 0, 0}) + (n % 40000) / 86400.0;
  // Durations run from 6 to 1800 seconds in steps of 6.
  call.Duration = 6 * (1 + n % 300);
  call.Phone = "0888" + std::to_string(100000 + n % 900000);
  call.Extension = std::to_string(200 + n % 50);
  // Only calls with n divisible by 4 get a PIN code; the rest have none.
  if (n % 4 == 0) call.PinCode = std::to_string(1000 + n % 20);
  return call;
}

// Renders each call with the default schema, so the stream is exactly what the processor parses
// back.
std::string Backlog(int calls) {
  TCallString schema;
  schema.LoadSchema(kDefaultCallStringSchema);
  std::string stream;
  for (int n = 0; n < calls; ++n) stream += schema.Render(BacklogCall(n));
  return stream;
}

// Created once, on the first call, and kept until exit. argc and argv are static because Qt
// requires them to stay valid for the application object's lifetime.
void StartQt() {
  static int argc = 1;
  static char name[] = "InserterBench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

// A set of requesters behind a mutex. Receivers are paused while any requester holds a pause, and
// a duplicate pause is released by one resume.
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
  bool Paused() const {
    std::lock_guard lock(mutex_);
    return !pausedBy_.empty();
  }

 private:
  mutable std::mutex mutex_;
  std::set<const void*> pausedBy_;
};

class TNoEvents final : public IEventScheduler {
 public:
  void ScheduleIn(std::string_view, std::int64_t, std::function<void()>) override {}
  void Cancel(std::string_view) override {}
};

class TUntouchedClock final : public ISystemTime {
 public:
  std::optional<std::string> SetLocal(common::TDateTime) override { return std::nullopt; }
};

// Twenty rules of the kinds the help suggests; several fire on this backlog.
const char* const kRules =
    "[Abroad at night]\nphone = 00\nhours = 19:00-07:00\naction = mail\n"
    "[Abroad at the weekend]\nphone = 00\ndays = sat-sun\n"
    "[Premium]\nphone = 0900, 0901, 00881, 00882\naction = mail, block\n"
    "[Burst abroad]\nphone = 00\ncount = 10\nwindow = 15\n"
    "[PIN code busy]\nper = pin\ncount = 20\nwindow = 60\n"
    "[Long call]\nmin_duration = 1700\n"
    "[Expensive call]\nmin_charge = 5\n"
    "[Money burst]\ntotal_charge = 30\nwindow = 120\n"
    "[Busy extension]\ncount = 30\nwindow = 60\n"
    "[Mobile burst]\nphone = 088\ncount = 40\nwindow = 60\n"
    "[Night mobile]\nphone = 088, 089\nhours = 22:00-05:00\n"
    "[Emergency]\nphone = 112, 150, 160\n"
    "[Short calls]\ncount = 50\nwindow = 10\n"
    "[Extension 299]\nphone = 0\nmin_duration = 1\ntype = 9\n"
    "[Weekend long]\ndays = sat,sun\nmin_duration = 600\n"
    "[PIN night]\nper = pin\nhours = 20:00-06:00\n"
    "[PIN money]\nper = pin\ntotal_charge = 20\nwindow = 60\n"
    "[Lunch abroad]\nphone = 00\nhours = 12:00-13:00\n"
    "[Ten minutes]\nmin_duration = 600\nmin_charge = 0.5\ncount = 5\nwindow = 30\n"
    "[Mobile money]\nphone = 087, 088, 089\ntotal_charge = 10\nwindow = 30\n";

void SetRules(const db::TConnectParams& params) {
  db::TDatabase database(params);
  runtime::TIBIniFile store(database);
  store.WriteString(alerts::kAlertsSection, alerts::kRulesKey, kRules);
  store.UpdateFile();
}

// Updates the existing row named Tariff. If the temp database had no such row, nothing would
// change.
void SetScript(const db::TConnectParams& params) {
  db::TDatabase database(params);
  db::TTransaction transaction(database, db::kReadCommitted);
  db::TStatement update(transaction, "update SCRIPT set TEXT = :TEXT where NAME = 'Tariff'");
  update.Set("TEXT", kScript).Execute();
  transaction.Commit();
}

// The program's arrangement: the processor on its own thread, receivers
// paused and resumed by the input buffer monitor, the main thread pushing
// 4 KB chunks and serving the inserter's flushes through the executor.
const char* const kSyncNames[] = {"none", "every chunk", "every second"};

void BM_Pipeline(benchmark::State& state) {
  StartQt();
  const int capacity = static_cast<int>(state.range(0));
  // The enum value is also the index into kSyncNames, so the enumerators used in main must map to
  // 0, 1 and 2 in the order none, every write, every second.
  const auto sync = static_cast<TDayFileSync>(state.range(1));
  const bool rules = state.range(2) > 0;
  // Built once, outside the timed part, and reused by every iteration.
  const std::string backlog = Backlog(gCalls);
  for (auto _ : state) {
    // Each iteration gets its own fresh database, dump folder, scheduler and worker, so runs do
    // not share stored calls.
    dbtest::TTempDatabase temp;
    SetScript(temp.Params());
    if (rules) SetRules(temp.Params());
    const std::filesystem::path dump = temp.Folder() / "dump";
    runtime::TOperatorMessages messages;
    runtime::TExecutor executor(&messages);
    runtime::TSchedulerThread scheduler;
    scheduler.Start();
    TSchedulerEvents events(scheduler);
    db::TDatabase main = temp.Connect();
    std::unique_ptr<alerts::TAlertWorker> worker;
    if (rules) {
      worker = std::make_unique<alerts::TAlertWorker>(alerts::TAlertLinks{
          .params = temp.Params(),
          .messages = messages,
          .alertsLogPath = (temp.Folder() / "alerts.log").string(),
          .blocker = nullptr,
          .mailQueued = {}});
      worker->Begin();
    }
    // committed is null when no rules are checked.
    TIDM inserter({.mainDatabase = main,
                   .scheduler = events,
                   .messages = messages,
                   .settings = nullptr,
                   .blocker = nullptr,
                   .dumpFolder = dump.string(),
                   .committed = worker.get()});
    inserter.SetCapacity(capacity);
    TReceivers receivers;
    TNoEvents noEvents;
    TUntouchedClock clock;
    TInputBufferMonitor monitor(64, 32, receivers, MainThreadPoster());
    double seconds = 0;
    double checkedSeconds = 0;
    {
      TCallStreamProcessor processor(
          {.monitor = monitor,
           .receivers = receivers,
           .consumer = inserter,
           .scheduler = noEvents,
           .systemTime = clock,
           .messages = messages,
           .postToMain = MainThreadPoster(),
           .applicationLog = nullptr,
           .guardian = nullptr,
           .questions = nullptr,
           .storeSchemaText = {},
           .serveWhileStopping = [] { runtime::RunPendingInMain(); }},
          {.dumpFolder = dump.string(), .restartSeconds = 3600, .syncSystemTime = false, .daySync = sync});
      processor.Start();
      QElapsedTimer timer;
      timer.start();
      std::size_t pushed = 0;
      while (pushed < backlog.size()) {
        // Processing events runs the work posted to the main thread, such as inserter flushes and
        // pause changes. While paused, the loop only does this and pushes nothing.
        QCoreApplication::processEvents();
        if (receivers.Paused()) continue;
        const std::size_t chunk = std::min<std::size_t>(4096, backlog.size() - pushed);
        processor.Push(std::string_view(backlog).substr(pushed, chunk));
        pushed += chunk;
      }
      // Every call is either stored or still in the inserter's buffer. The final Flush writes the
      // remainder, and its time counts too.
      while (inserter.StoredCount() + inserter.PendingCount() < gCalls) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      }
      inserter.Flush();
      seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
      // The checked rate runs on the same timer, so it includes the insert time plus the time the
      // worker needs to catch up.
      if (worker) {
        while (worker->Checked() < gCalls) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        checkedSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
      }
    }
    // Checked after the processor is gone, so every call it delivered has been counted.
    if (inserter.StoredCount() != gCalls) state.SkipWithError("calls lost");
    state.SetIterationTime(seconds);
    // Must match, character for character, the names main builds to compute its ratios.
    const std::string name = "pipeline, capacity " + std::to_string(capacity) + ", day file sync " +
                             kSyncNames[state.range(1)] + (rules ? ", 20 rules" : "");
    gRates[name] = gCalls / seconds;
    state.counters["calls/s"] = gCalls / seconds;
    if (worker) {
      gRates[name + ", checked"] = gCalls / checkedSeconds;
      state.counters["checked calls/s"] = gCalls / checkedSeconds;
      state.counters["alerts"] = static_cast<double>(worker->Fired());
      worker->StopAndJoin();
    }
    scheduler.Stop(5000);
  }
}

// The limit: parsed and priced beforehand, then only the database work.
void BM_Direct(benchmark::State& state) {
  TCallString schema;
  schema.LoadSchema(kDefaultCallStringSchema);
  const std::string backlog = Backlog(gCalls);
  tariff::TTariffManager manager(kScript);
  std::vector<TCallData> priced;
  priced.reserve(static_cast<std::size_t>(gCalls));
  // Positions start at 1. Parse advances the position past each record, and the loop stops at the
  // first record that fails to parse.
  for (std::size_t position = 1; position <= backlog.size();) {
    TCallData call;
    if (!schema.Parse(backlog, position, call)) break;
    manager.Price(call);
    priced.push_back(DatabaseTextOf(call));
  }
  if (priced.size() != static_cast<std::size_t>(gCalls)) state.SkipWithError("backlog did not parse");
  for (auto _ : state) {
    dbtest::TTempDatabase temp;
    db::TDatabase database = temp.Connect();
    db::TTransaction transaction(database, db::kReadCommitted, false);
    db::TStatement forceExtension(transaction, kForceExtensionSql);
    db::TStatement forcePinCode(transaction, kForcePinCodeSql);
    db::TStatement insert(transaction, kInsertCallSql);
    db::TStatement chargeExtension(transaction, kChargeExtensionSql);
    db::TStatement chargePinCode(transaction, kChargePinCodeSql);
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < priced.size(); ++i) {
      const TCallData& call = priced[i];
      // Batches of 1000 calls. With 2500 calls, commits come after indexes 999, 1999 and 2499; the
      // last one comes from the end-of-list test.
      if (i % 1000 == 0) transaction.Start();
      ForceCode(forceExtension, call.Extension, kNewCodeGroup, kNonameExtension);
      ForceCode(forcePinCode, call.PinCode, kNewCodeGroup, kNonamePinCode);
      BindCallParams(insert, call);
      insert.Execute();
      // Only calls with a charge are charged. A PIN code takes precedence over the extension, and
      // a call with neither is stored without a charge.
      if (call.RawCharge) {
        // Extension charging 1 and code charging on, as the inserter's defaults.
        if (call.PinCode) {
          chargePinCode.Set("ACODE", *call.PinCode).Set("AAMOUNT", *call.RawCharge).Execute();
        } else if (call.Extension) {
          chargeExtension.Set("ACODE", *call.Extension).Set("AAMOUNT", *call.RawCharge).Execute();
        }
      }
      if (i % 1000 == 999 || i + 1 == priced.size()) transaction.Commit();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    gRates["direct, 1000 per transaction"] = gCalls / seconds;
    state.counters["calls/s"] = gCalls / seconds;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    // Taken out before the library sees the arguments, since it would otherwise report the flag as
    // unrecognized. A value that is not a number reads as 0 and becomes 1.
    if (std::strncmp(argv[i], "--calls=", 8) == 0) {
      gCalls = std::max(1, std::atoi(argv[i] + 8));
    } else {
      args.push_back(argv[i]);
    }
  }
  // The count excludes the trailing null that ends the array.
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  // Six pipeline setups: the three sync modes at capacity 5, capacity 1000, and both capacities
  // with the alert rules.
  benchmark::RegisterBenchmark("pipeline", BM_Pipeline)
      ->ArgNames({"capacity", "sync", "rules"})
      ->Args({5, static_cast<int>(TDayFileSync::kNone), 0})
      ->Args({5, static_cast<int>(TDayFileSync::kEveryWrite), 0})
      ->Args({5, static_cast<int>(TDayFileSync::kEverySecond), 0})
      ->Args({1000, static_cast<int>(kDefaultDayFileSync), 0})
      ->Args({5, static_cast<int>(kDefaultDayFileSync), 20})
      ->Args({1000, static_cast<int>(kDefaultDayFileSync), 20})
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kSecond);
  benchmark::RegisterBenchmark("direct", BM_Direct)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kSecond);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  std::printf("%d calls\n", gCalls);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Printed in name order.
  for (const auto& [name, rate] : gRates) std::printf("%-50s %10.0f calls/s\n", name.c_str(), rate);
  const std::string every = std::string("pipeline, capacity 5, day file sync ") + kSyncNames[int(kDefaultDayFileSync)];
  const std::string large = std::string("pipeline, capacity 1000, day file sync ") + kSyncNames[int(kDefaultDayFileSync)];
  const char* const names[] = {every.c_str(), large.c_str(), "direct, 1000 per transaction"};
  // Ratios are printed only when all three runs took place, for example not when a filter skipped
  // one.
  if (gRates.count(names[0]) && gRates.count(names[1]) && gRates.count(names[2])) {
    const double small = gRates[names[0]], large = gRates[names[1]], direct = gRates[names[2]];
    std::printf("capacity 1000 / capacity 5: %.2f\n", large / small);
    std::printf("capacity 5 / direct:        %.2f\n", small / direct);
    std::printf("capacity 1000 / direct:     %.2f\n", large / direct);
  }
  return 0;
}
