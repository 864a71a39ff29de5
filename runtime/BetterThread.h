// Base of the program's long-running worker threads: a visible run state and
// a stop that can give up after a time-out while the stopping thread keeps
// serving its own pending work (WaitHook).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace runtime {

enum class TThreadState : int {
  kCreated = 0,   // constructed, not started
  kRunning = 1,   // the body runs
  kStopping = 2,  // Stop asked it to end
  kFinished = 3,  // the body has returned
};

// Created suspended: nothing runs until Start. Thread-safe: Start, Stop,
// Terminate, State and Terminated may be called from any thread.
//
// A derived class whose Execute uses its own members calls StopAndJoin() in
// its own destructor: the base destructor runs after the derived members are
// gone. The base destructor does the same for whatever is left.
class TBetterThread {
 public:
  TBetterThread();
  virtual ~TBetterThread();
  TBetterThread(const TBetterThread&) = delete;
  TBetterThread& operator=(const TBetterThread&) = delete;

  // Starts the body on its own thread. Only the first call has an effect.
  void Start();

  // Does nothing when the state is already kStopping or kFinished. Otherwise
  // sets kStopping, asks the body to end and, until it has ended or timeoutMs
  // has passed (negative = no limit), calls WaitHook about every millisecond.
  // Returns whether the body has ended. A thread that was never started is
  // finished at once; called by the body itself, it only asks and returns.
  bool Stop(int timeoutMs = -1);

  // Stop without limit, then waits (calling WaitHook) until the body has
  // ended, even when an earlier Stop gave up, and joins the thread.
  void StopAndJoin();

  // Sets the terminated flag and wakes WaitTerminated; the state is unchanged.
  void Terminate();

  TThreadState State() const { return state_.load(); }
  bool Terminated() const { return terminated_.load(); }

  // Text of an exception that escaped Execute; empty when none did.
  std::string FailureText() const;

 protected:
  // The body. Loops until Terminated() (the state is kRunning meanwhile).
  virtual void Execute() = 0;

  // Called by Stop on the stopping thread while it waits, so a worker that
  // waits for that thread (e.g. for the main thread) can still be served.
  virtual void WaitHook() {}

  // Called by Terminate after the flag is set, on the terminating thread: a
  // body that waits on its own condition wakes itself here.
  virtual void TerminateHook() {}

  // Sleeps up to timeout or until Terminate; returns Terminated().
  bool WaitTerminated(std::chrono::milliseconds timeout);

 private:
  void Body();
  bool WaitFinished(int timeoutMs);
  bool OnOwnThread();

  std::atomic<TThreadState> state_{TThreadState::kCreated};
  std::atomic<bool> terminated_{false};
  // Guards failure_ and the wake-ups of WaitTerminated and Stop.
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::string failure_;
  // Guards thread_: starting and joining.
  std::mutex threadMutex_;
  std::thread thread_;
};

}  // namespace runtime
