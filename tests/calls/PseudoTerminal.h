// Test stand-ins for the PBX's serial line: a pseudo-terminal whose slave
// the code under test opens by path while the test plays the PBX on the
// master end, and the Qt application every services test needs.
#pragma once

#include <QCoreApplication>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace calls::testing {

inline QCoreApplication& TestApp() {
  // A widgets test makes its QApplication first; there is only one.
  if (QCoreApplication* existing = QCoreApplication::instance()) return *existing;
  static int argc = 1;
  static char name[] = "dialtrove-test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

class TPseudoTerminal {
 public:
  TPseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    slave_path_ = ::ptsname(master_);
  }
  ~TPseudoTerminal() { ::close(master_); }
  TPseudoTerminal(const TPseudoTerminal&) = delete;
  TPseudoTerminal& operator=(const TPseudoTerminal&) = delete;

  int Master() const { return master_; }
  const std::string& SlavePath() const { return slave_path_; }

  // Sends everything from the PBX end, letting the event loop run while the
  // line is full.
  void Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(master_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<size_t>(n));
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        throw std::runtime_error("pseudo-terminal write failed");
      } else {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      }
    }
  }

  // Reads what the PBX end received until it holds count bytes or 5 s pass.
  std::string Receive(size_t count) {
    std::string got;
    static_cast<void>(QTest::qWaitFor(
        [&] {
          char buffer[4096];
          ssize_t n;
          while ((n = ::read(master_, buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<size_t>(n));
          return got.size() >= count;
        },
        5000));
    return got;
  }

 private:
  int master_ = -1;
  std::string slave_path_;
};

}  // namespace calls::testing
