#include "runtime/Executor.h"

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include <condition_variable>
#include <deque>
#include <exception>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>

#include "runtime/OperatorMessages.h"

namespace runtime {

namespace {

// One request; a waiting caller sleeps on it until the main thread ran it or
// the executor dropped it.
struct TRequest {
  TMainFunction fn;
  std::mutex mutex;  // guards finished and ran
  std::condition_variable finishedChanged;
  bool finished = false;
  bool ran = false;

  void Finish(bool didRun) {
    {
      std::lock_guard lock(mutex);
      finished = true;
      ran = didRun;
    }
    finishedChanged.notify_all();
  }
};

}  // namespace

// Lives on the main thread and runs the requests queued to it. Requests pass
// through our own locked queue; an eventfd watched by the event loop only says
// "look at the queue". That keeps every hand-over between threads on a lock
// we own (and ThreadSanitizer can see), not inside Qt's event posting.
class TExecutorObject final : public QObject {
 public:
  explicit TExecutorObject(runtime::TOperatorMessages* messages)
      : messages_(messages), wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (wakeFd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    notifier_ = new QSocketNotifier(wakeFd_, QSocketNotifier::Read, this);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] {
      std::uint64_t count = 0;
      while (read(wakeFd_, &count, sizeof count) < 0 && errno == EINTR) {
      }
      Drain();
    });
  }

  ~TExecutorObject() override {
    delete notifier_;
    close(wakeFd_);
  }

  void Enqueue(std::shared_ptr<TRequest> request) {
    {
      std::lock_guard lock(queueMutex_);
      queue_.push_back(std::move(request));
    }
    const std::uint64_t one = 1;
    // Only fails when the counter would overflow: it is already signalled.
    while (write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }

  // Runs requests one at a time, so a request that itself drains (a stop
  // serving its worker) never runs one twice.
  void Drain() {
    while (auto request = Pop()) {
      Run(request->fn);
      request->Finish(true);
    }
  }

  void DropAll() {
    while (auto request = Pop()) request->Finish(false);
  }

  void Run(const TMainFunction& fn) {
    try {
      fn();
    } catch (const std::exception& e) {
      Report(e.what());
    } catch (...) {
      Report("unknown exception");
    }
  }

 private:
  std::shared_ptr<TRequest> Pop() {
    std::lock_guard lock(queueMutex_);
    if (queue_.empty()) return nullptr;
    auto request = std::move(queue_.front());
    queue_.pop_front();
    return request;
  }

  void Report(std::string_view text) {
    if (messages_) {
      messages_->UnexpectedCondition(text);
    } else {
      std::cerr << runtime::kUnexpectedConditionText << "\n" << text << std::endl;
    }
  }

  runtime::TOperatorMessages* messages_;
  int wakeFd_;
  QSocketNotifier* notifier_ = nullptr;  // child of this object
  std::mutex queueMutex_;  // guards queue_, filled by any thread, emptied by the main thread
  std::deque<std::shared_ptr<TRequest>> queue_;
};

namespace {

// Guards gExecutor: a request is either queued on a live executor or dropped.
std::mutex gExecutorMutex;
TExecutorObject* gExecutor = nullptr;

}  // namespace

TExecutor::TExecutor(runtime::TOperatorMessages* messages) {
  if (!QCoreApplication::instance()) {
    throw std::logic_error("TExecutor needs a QCoreApplication");
  }
  object_ = std::make_unique<TExecutorObject>(messages);
  std::lock_guard lock(gExecutorMutex);
  if (gExecutor) throw std::logic_error("TExecutor exists already");
  gExecutor = object_.get();
}

TExecutor::~TExecutor() {
  {
    std::lock_guard lock(gExecutorMutex);
    if (gExecutor == object_.get()) gExecutor = nullptr;
  }
  object_->DropAll();
}

bool IsMainThread() {
  std::lock_guard lock(gExecutorMutex);
  return gExecutor && QThread::currentThread() == gExecutor->thread();
}

bool RunInMain(bool wait, TMainFunction fn) {
  std::unique_lock lock(gExecutorMutex);
  TExecutorObject* executor = gExecutor;
  if (!executor) return false;
  if (wait && QThread::currentThread() == executor->thread()) {
    lock.unlock();
    // The main thread owns the executor: it cannot go away during the call.
    executor->Run(fn);
    return true;
  }
  auto request = std::make_shared<TRequest>();
  request->fn = std::move(fn);
  executor->Enqueue(request);
  lock.unlock();
  if (!wait) return true;
  std::unique_lock requestLock(request->mutex);
  request->finishedChanged.wait(requestLock, [&] { return request->finished; });
  return request->ran;
}

void RunPendingInMain() {
  TExecutorObject* executor = nullptr;
  {
    std::lock_guard lock(gExecutorMutex);
    executor = gExecutor;
    if (!executor || QThread::currentThread() != executor->thread()) return;
  }
  executor->Drain();
}

}  // namespace runtime
