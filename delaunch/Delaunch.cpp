// Delaunch: waits a number of seconds, then optionally opens a program or
// document with its parameters. Windowless; its only output is a message box
// when a display is there, else a line on standard error. Always ends with 0,
// so whatever started it never mistakes a message for a crash.
#include <QApplication>
#include <QMessageBox>
#include <QString>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/ExecExtern.h"

namespace {

constexpr const char* kCaption = "A tool delaying the execution of a program.";
constexpr const char* kIntervalMessage = "The interval must be a positive integer number of seconds.";

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

void ShowMessage(int argc, char** argv, const std::string& text) {
  if (!HasDisplay()) {
    std::cerr << text << std::endl;
    return;
  }
  QApplication application(argc, argv);
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kCaption), QString::fromUtf8(text), QMessageBox::Ok);
  box.exec();
}

// The program's own file name without folder and extension.
std::string OwnName(const char* argv0) {
  std::string_view name = argv0 ? argv0 : "delaunch";
  const size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::string(name);
}

std::string Usage(const std::string& name) {
  return "Usage: " + name + " <delay in seconds> [<program to run> [\"<parameters>\"]]\n\nExample: " + name +
         " 5 cmd \"/k dir C:\\ /a\"\nshows the contents of the root directory after 5 seconds.";
}

// A whole number in the argument, or 0 when it is none (also out of range).
int DelaySeconds(std::string_view text) {
  int value = 0;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args.size() > 3) {
    ShowMessage(argc, argv, Usage(OwnName(argv[0])));
    return 0;
  }
  const int delay = DelaySeconds(args[0]);
  if (delay < 1) {
    ShowMessage(argc, argv, kIntervalMessage);
    return 0;
  }
  std::this_thread::sleep_for(std::chrono::seconds(delay));
  if (args.size() == 1) return 0;
  try {
    common::ShellOpen(args[1], args.size() > 2 ? args[2] : std::string(), common::TShowMode::kNormal);
  } catch (const common::TExecError& error) {
    ShowMessage(argc, argv, error.what());
  }
  return 0;
}
