/*
 * Runs each queued select on one worker thread that is started lazily and reads every row it
 * returns over a fresh connection, then runs the follow-up on that same connection. All shared
 * state (queue_, running_, stopping_, completed_, current_) is guarded by mutex_, and changed_ is
 * notified after every change so WaitIdle and the worker can re-check. The destructor sets
 * stopping_, empties the queue, cancels the live connection and joins the worker.
 */
#include "archive/CallSweeper.h"

#include <utility>

namespace archive {

TCallSweeper::TCallSweeper(db::TConnectParams params, TFollowUp followUp)
    : params_(std::move(params)), followUp_(std::move(followUp)) {}

TCallSweeper::~TCallSweeper() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
    // current_ is non-null only while the worker's TDatabase exists, so cancelling under the lock
    // cannot reach a destroyed connection.
    if (current_) current_->CancelOperation();
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TCallSweeper::Sweep(std::string selectSql) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(selectSql));
    // Only the first queued sweep starts the thread; later sweeps reuse it.
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  }
  changed_.notify_all();
}

void TCallSweeper::WaitIdle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queue_.empty() && !running_; });
}

int TCallSweeper::Completed() const {
  std::lock_guard lock(mutex_);
  return completed_;
}

void TCallSweeper::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) break;
    const std::string sql = std::move(queue_.front());
    queue_.pop_front();
    running_ = true;
    lock.unlock();
    bool done = false;
    try {
      db::TDatabase database(params_);
      bool stop = false;
      {
        // Checked again after connecting, because the destructor may have run while the connection
        // opened; if so the read and follow-up are skipped and done stays false.
        std::lock_guard publish(mutex_);
        stop = stopping_;
        current_ = stop ? nullptr : &database;
      }
      try {
        if (!stop && !sql.empty()) {
          db::TTransaction transaction(database, db::kReadCommitted);
          db::TStatement select(transaction, sql);
          select.Execute();
          while (select.Fetch()) {
          }
          transaction.Commit();
        }
        if (!stop && followUp_) followUp_(database);
        done = !stop;
      } catch (const std::exception&) {
        // Cancelled or failed: the next reader collects what is left.
      }
      {
        // Cleared before Close so the destructor never cancels a connection that is closing or
        // gone.
        std::lock_guard publish(mutex_);
        current_ = nullptr;
      }
      database.Close();
    } catch (const std::exception&) {
    }
    lock.lock();
    running_ = false;
    if (done) ++completed_;
    changed_.notify_all();
  }
  running_ = false;
  changed_.notify_all();
}

}  // namespace archive
