// Running work on the main thread (the thread running the Qt event loop) from
// any thread, waiting for it or not. Busy sections come with it.
#pragma once

#include <functional>
#include <memory>

#include "runtime/BusySections.h"

namespace runtime {
class TOperatorMessages;
}

namespace runtime {

using TMainFunction = std::function<void()>;

class TExecutorObject;

// The process's executor. Start-up creates it on the main thread with the
// main window and destroys it with the window; RunInMain drops requests while
// none exists. At most one at a time.
class TExecutor {
 public:
  // Must be created on the thread that runs (or will run) the Qt event loop;
  // a QCoreApplication must exist. messages (may be null, must outlive the
  // executor) receives the errors that requests throw.
  explicit TExecutor(runtime::TOperatorMessages* messages = nullptr);
  // Drops the queued requests (nothing of them runs) and releases any thread
  // waiting for one.
  ~TExecutor();
  TExecutor(const TExecutor&) = delete;
  TExecutor& operator=(const TExecutor&) = delete;

 private:
  std::unique_ptr<TExecutorObject> object_;
};

// Runs fn on the main thread. Called on the main thread, runs it at once when
// wait is true, else queues it to run after the current event handler
// returns. From another thread: queued; with wait the caller blocks until it
// has run or was dropped. Returns false when there is no executor (fn does
// not run) or, with wait, when the executor went away before fn ran.
// An exception thrown by fn is caught and reported as an unexpected condition
// with its text (the executor's messages, else standard error).
//
// A thread that waits must not hold a lock the main thread may take.
bool RunInMain(bool wait, TMainFunction fn);

// Runs the queued requests now, on the main thread (no-op elsewhere or without
// an executor). For WaitHook overrides: the main thread, while it waits for a
// worker to stop, still serves that worker's waiting requests.
void RunPendingInMain();

// Whether the calling thread is the executor's main thread.
bool IsMainThread();

}  // namespace runtime
