// Removes what a mass delete leaves in CALL: the deleted calls' old record
// versions and their entries in every index stay until a reader meets them,
// and that reader (the first report over the interval) waits while it
// removes them, page by page. The sweeper reads the archived selection again
// on a thread and a connection of its own right after the archive is
// committed, so the operator's next report does not pay for it.
//
// After each sweep the same worker runs the follow-up it was made with (the
// report's daily totals and index statistics, which a mass delete or insert
// leaves behind).
//
// Only housekeeping: the archive is committed before a sweep is queued, and a
// sweep that fails or is stopped changes nothing that anyone can see.
//
// Threads: Sweep and WaitIdle from any thread; one worker thread, started by
// the first sweep, stopped (its running read cancelled) by the destructor.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "db/Database.h"

namespace archive {

class TCallSweeper {
 public:
  using TFollowUp = std::function<void(db::TDatabase&)>;
  explicit TCallSweeper(db::TConnectParams params, TFollowUp followUp = {});
  ~TCallSweeper();
  TCallSweeper(const TCallSweeper&) = delete;
  TCallSweeper& operator=(const TCallSweeper&) = delete;

  // Queues one read of the calls a select statement visits (the archive's
  // count); an empty statement queues the follow-up alone (after an import).
  void Sweep(std::string selectSql);
  // Waits until every queued sweep has run (benchmarks and tests).
  void WaitIdle();
  // Sweeps that ran to their end.
  int Completed() const;

 private:
  void Run();

  db::TConnectParams params_;
  TFollowUp followUp_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  bool stopping_ = false;
  bool running_ = false;
  int completed_ = 0;
  db::TDatabase* current_ = nullptr;  // the worker's connection while it exists
  std::thread thread_;
};

}  // namespace archive
