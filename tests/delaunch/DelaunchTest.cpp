// Runs the real delaunch program without a display, so its messages come on
// standard error.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/ExecExtern.h"

namespace {

namespace fs = std::filesystem;

// The exit code from RunAndWait and the program's standard output and standard error, captured
// separately.
struct TRun {
  int exitCode;
  std::string output;
  std::string errors;
};

TRun RunDelaunch(const std::vector<std::string>& args) {
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  std::vector<std::string> argv{DELAUNCH_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  TRun run{};
  common::TRunOptions options;
  options.output = &run.output;
  options.errors = &run.errors;
  run.exitCode = common::RunAndWait(argv, options);
  return run;
}

// Compared whole against the captured standard error, trailing newline included.
const std::string kUsage =
    "Usage: delaunch <delay in seconds> [<program to run> [\"<parameters>\"]]\n\n"
    "Example: delaunch 5 cmd \"/k dir C:\\ /a\"\n"
    "shows the contents of the root directory after 5 seconds.\n";
const std::string kInterval = "The interval must be a positive integer number of seconds.\n";

// Every bad argument list still exits with 0 and writes nothing to standard output.
TEST(DelaunchTest, MessagesForBadArgumentsAndExitZero) {
  struct TCase {
    std::vector<std::string> args;
    std::string errors;
  };
  const TCase cases[] = {
      {{}, kUsage},
      {{"1", "a", "b", "c"}, kUsage},
      {{"0"}, kInterval},
      {{"-3", "sh"}, kInterval},
      {{"abc"}, kInterval},
      {{"2x"}, kInterval},
      {{""}, kInterval},
      {{"2147483648"}, kInterval},  // out of range counts as no number
  };
  for (const TCase& c : cases) {
    const TRun run = RunDelaunch(c.args);
    EXPECT_EQ(run.exitCode, 0) << ::testing::PrintToString(c.args);
    EXPECT_EQ(run.errors, c.errors) << ::testing::PrintToString(c.args);
    EXPECT_EQ(run.output, "");
  }
}

TEST(DelaunchTest, OneArgumentOnlySleeps) {
  const auto start = std::chrono::steady_clock::now();
  const TRun run = RunDelaunch({"1"});
  // At least 950 ms must pass, so a single argument makes delaunch wait about its one second
  // before returning.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(950));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.errors, "");
}

TEST(DelaunchTest, MissingProgramReportsTheSystemsErrorText) {
  const TRun run = RunDelaunch({"1", "dt-no-such-program", "-x"});
  EXPECT_EQ(run.exitCode, 0);
  // A program that cannot be found yields exactly the system's text for ENOENT and a newline,
  // still with exit code 0.
  EXPECT_EQ(run.errors, std::string(std::strerror(ENOENT)) + "\n");
}

TEST(DelaunchTest, StartsTheProgramWithItsParametersSplitLikeAShell) {
  const fs::path folder = fs::temp_directory_path() / ("dt-delaunch-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path marker = folder / "started";
  // Inside the double-quoted word, \" stands for a quote.
  const std::string script = "printf '%s|' \\\"$@\\\" > '" + marker.string() + "'";
  // "zero" becomes $0 of sh -c and is not printed; the single-quoted, backslash-escaped and
  // double-quoted words stay whole and '$HOME' is not expanded.
  const TRun run = RunDelaunch({"1", "sh", "-c \"" + script + "\" zero 'a b' c\\ d \"e;f\" '$HOME'"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.errors, "");
  std::string text;
  // The marker is polled every 20 ms for up to 5 s; the first non-empty line read ends the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(marker);
    if (std::getline(in, text) && !text.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(text, "a b|c d|e;f|$HOME|");
  fs::remove_all(folder);
}

}  // namespace
