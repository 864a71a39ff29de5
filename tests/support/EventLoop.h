// Running the Qt event loop in tests until something happened.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

namespace dttest {

// Runs the event loop until the condition holds (true) or limitMs passed
// (false). The default is a generous ceiling for a condition expected to come
// true; a test that waits for something not to happen passes its own limit.
template <typename Condition>
bool LoopUntil(Condition condition, int limitMs = 30000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

}  // namespace dttest
