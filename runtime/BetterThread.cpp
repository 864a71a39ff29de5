/*
 * Runs a derived class's Execute on its own std::thread: Start launches Body, which moves kCreated
 * to kRunning, keeps the text of any escaping exception and ends in kFinished. Stop moves the
 * state to kStopping, raises the terminated flag through Terminate and then polls WaitFinished,
 * which calls WaitHook between one-millisecond waits on wake_. threadMutex_ guards the std::thread
 * object, and mutex_ pairs with wake_ for the flag and the finished state.
 */
#include "runtime/BetterThread.h"

#include <exception>

namespace runtime {

TBetterThread::TBetterThread() = default;

TBetterThread::~TBetterThread() { StopAndJoin(); }

void TBetterThread::Start() {
  std::lock_guard lock(threadMutex_);
  // The state test also blocks a later start of a thread that Stop has already marked kFinished
  // without ever starting it.
  if (thread_.joinable() || state_.load() != TThreadState::kCreated) return;
  thread_ = std::thread([this] { Body(); });
}

void TBetterThread::Body() {
  // A Stop that came before the body started keeps kStopping.
  TThreadState expected = TThreadState::kCreated;
  state_.compare_exchange_strong(expected, TThreadState::kRunning);
  try {
    Execute();
  } catch (const std::exception& e) {
    std::lock_guard lock(mutex_);
    failure_ = e.what();
  } catch (...) {
    std::lock_guard lock(mutex_);
    failure_ = "unknown exception";
  }
  {
    // Stored under mutex_ so that a WaitFinished which has just checked its predicate under the
    // same lock cannot miss the notify that follows.
    std::lock_guard lock(mutex_);
    state_.store(TThreadState::kFinished);
  }
  wake_.notify_all();
}

bool TBetterThread::Stop(int timeoutMs) {
  {
    std::lock_guard lock(threadMutex_);
    const TThreadState state = state_.load();
    if (state == TThreadState::kStopping) return false;
    if (state == TThreadState::kFinished) return true;
    // Never started: nothing will run, so the state goes straight to kFinished.
    if (!thread_.joinable()) {
      terminated_.store(true);
      state_.store(TThreadState::kFinished);
      return true;
    }
    TThreadState expected = state;
    if (!state_.compare_exchange_strong(expected, TThreadState::kStopping)) {
      // The body ended meanwhile.
      if (expected == TThreadState::kFinished) return true;
    }
  }
  Terminate();
  // The body stopping itself: it ends when it returns.
  if (OnOwnThread()) return false;
  return WaitFinished(timeoutMs);
}

bool TBetterThread::OnOwnThread() {
  std::lock_guard lock(threadMutex_);
  return thread_.get_id() == std::this_thread::get_id();
}

bool TBetterThread::WaitFinished(int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // A negative timeoutMs skips the deadline test, so the zero put in here is never compared. With
  // 20, the loop gives up after about 20 ms of one-millisecond waits and WaitHook calls.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  while (state_.load() != TThreadState::kFinished) {
    if (timeoutMs >= 0 && Clock::now() >= deadline) return false;
    WaitHook();
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(1),
                   [this] { return state_.load() == TThreadState::kFinished; });
  }
  return true;
}

// Stop(-1) returns false at once when an earlier Stop timed out and left kStopping, so the wait
// below still blocks until the body has returned before the join.
void TBetterThread::StopAndJoin() {
  Stop(-1);
  if (OnOwnThread()) {
    // Destroyed by its own body: nobody is left to join it.
    std::lock_guard lock(threadMutex_);
    thread_.detach();
    return;
  }
  WaitFinished(-1);
  std::lock_guard lock(threadMutex_);
  if (thread_.joinable()) thread_.join();
}

void TBetterThread::Terminate() {
  {
    std::lock_guard lock(mutex_);
    terminated_.store(true);
  }
  wake_.notify_all();
  TerminateHook();
}

bool TBetterThread::WaitTerminated(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, timeout, [this] { return terminated_.load(); });
  return terminated_.load();
}

std::string TBetterThread::FailureText() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

}  // namespace runtime
