// The main window as a sink of operator messages from several worker threads
// at once: no thread waits for the window, nothing is lost or reordered, and
// the file gets every line before the pane does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QtTest/QTest>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "app/ui/LivePane.h"
#include "app/ui/MainWindow.h"
#include "runtime/Executor.h"
#include "runtime/OperatorQuestions.h"

namespace app::ui {
namespace {

namespace fs = std::filesystem;

TEST(MainWindowThreadTest, WorkersNeverWaitAndNothingIsLost) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "MainWindowThreadTest";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  char pattern[] = "/tmp/dt-window-threads-XXXXXX";
  const fs::path folder = ::mkdtemp(pattern);
  {
    runtime::TOperatorMessages messages((folder / "errors.log").string());
    runtime::TExecutor executor(&messages);
    runtime::TScriptedQuestions questions;
    TMainForm form(messages, questions, folder / "index.html");
    form.SetAccess(TAccess::kUser);

    constexpr int kThreads = 4;
    constexpr int kLines = 300;
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
      workers.emplace_back([&, t] {
        for (int i = 0; i < kLines; ++i) {
          messages.LiveLog("worker " + std::to_string(t) + " line " + std::to_string(i));
          messages.RawData(std::string(1, static_cast<char>('a' + t)));
          if (i % 50 == 0) {
            const int token = messages.AddProgress("busy " + std::to_string(t));
            messages.RemoveProgress(token);
          }
        }
        ++finished;
      });
    }
    // The workers finish while the main thread is not serving the window at all.
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(finished.load(), kThreads);
    std::ifstream in(folder / "errors.log");
    std::stringstream file;
    file << in.rdbuf();
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_NE(file.str().find("worker " + std::to_string(t) + " line " + std::to_string(kLines - 1)),
                std::string::npos);
    }

    QTest::qWait(100);
    const QString pane = form.LiveLogPane().toPlainText();
    for (int t = 0; t < kThreads; ++t) {
      int last = -1;
      int position = 0;
      for (int i = 0; i < kLines; ++i) {
        const QString line = QString("worker %1 line %2\n").arg(t).arg(i);
        const int found = static_cast<int>(pane.indexOf(line, position));
        ASSERT_GE(found, 0) << line.toStdString();
        EXPECT_GT(found, last);
        last = found;
        position = found + 1;
      }
    }
    EXPECT_EQ(form.RawPane().Length(), kThreads * kLines);
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace app::ui
