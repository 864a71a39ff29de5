#include "common/ExecExtern.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

namespace common {
namespace {

namespace fs = std::filesystem;

TEST(ExecExternTest, RunAndWaitReturnsExitCodeOrMinusOne) {
  struct TCase {
    std::vector<std::string> argv;
    int expected;
  };
  const TCase cases[] = {
      {{"sh", "-c", "exit 0"}, 0},
      {{"sh", "-c", "exit 4"}, 4},
      {{"sh", "-c", "exit 255"}, 255},
      {{"dt-no-such-program"}, -1},
      {{"/nonexistent/folder/program"}, -1},
      {{"/etc/hostname"}, -1},            // not executable
      {{"sh", "-c", "kill -9 $$"}, -1},   // no exit code to read
      {{}, -1},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(RunAndWait(c.argv), c.expected) << (c.argv.empty() ? "<empty>" : c.argv.back());
  }
}

TEST(ExecExternTest, RunAndWaitCommandLineIsSplitWithoutShell) {
  EXPECT_EQ(RunAndWait("sh -c 'exit 7'", TShowMode::kHidden), 7);
  EXPECT_EQ(RunAndWait("sh -c \"test \\\"\\$0\\\" = 'a b'\" 'a b'", TShowMode::kHidden), 0);
  // No shell in between: ';' and '$' reach the program as they are.
  EXPECT_EQ(RunAndWait("test 'x;exit 3' = x;exit\\ 3", TShowMode::kHidden), 0);
  EXPECT_EQ(RunAndWait("sh -c 'exit 7", TShowMode::kHidden), -1);
  EXPECT_EQ(RunAndWait("   ", TShowMode::kHidden), -1);
}

TEST(ExecExternTest, RunAndWaitCollectsOutputAndErrorsApart) {
  std::string output;
  std::string errors;
  TRunOptions options;
  options.output = &output;
  options.errors = &errors;
  // More than a pipe holds on both streams, so a reader that drains one
  // stream at a time would deadlock.
  EXPECT_EQ(RunAndWait({"sh", "-c", "head -c 200000 /dev/zero | tr '\\0' o; head -c 200000 /dev/zero "
                                    "| tr '\\0' e >&2; echo; echo end >&2; exit 3"},
                       options),
            3);
  EXPECT_EQ(output, std::string(200000, 'o') + "\n");
  EXPECT_EQ(errors, std::string(200000, 'e') + "end\n");
}

TEST(ExecExternTest, EnvironmentEntriesReplaceOrAddForTheChildOnly) {
  ::setenv("DT_EXEC_KEEP", "kept", 1);
  ::setenv("DT_EXEC_SET", "old", 1);
  std::string output;
  TRunOptions options;
  options.output = &output;
  options.environment = {"DT_EXEC_SET=new value", "DT_EXEC_ADDED=x=y"};
  EXPECT_EQ(RunAndWait({"sh", "-c", "echo \"$DT_EXEC_KEEP|$DT_EXEC_SET|$DT_EXEC_ADDED\"; env | grep -c ^DT_EXEC_SET="},
                       options),
            0);
  EXPECT_EQ(output, "kept|new value|x=y\n1\n");
  EXPECT_STREQ(std::getenv("DT_EXEC_SET"), "old");
}

TEST(ExecExternTest, ChildInheritsNoDescriptorsOfOurs) {
  const int fd = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(fd, 3);
  const std::string check = "test -e /proc/$$/fd/" + std::to_string(fd);
  EXPECT_EQ(RunAndWait({"sh", "-c", check}), 1);
  ::close(fd);
}

TEST(ExecExternTest, SplitCommandLineLikeAShellWithoutExpansion) {
  using TWords = std::vector<std::string>;
  struct TCase {
    const char* text;
    std::optional<TWords> expected;
  };
  const TCase cases[] = {
      {"", TWords{}},
      {"  a   b\tc\n", TWords{"a", "b", "c"}},
      {"'a b' \"c d\"", TWords{"a b", "c d"}},
      {"x'a b'y\"c\"z", TWords{"xa bycz"}},
      {"'' \"\"", TWords{"", ""}},
      {"'a\\b' \"a\\b\" a\\b", TWords{"a\\b", "a\\b", "ab"}},
      {"\"q\\\"q\" \"d\\$x\" \"\\\\\"", TWords{"q\"q", "d$x", "\\"}},
      {"$HOME * ~ `id` ;", TWords{"$HOME", "*", "~", "`id`", ";"}},
      {"a\\ b", TWords{"a b"}},
      {"a\\\nb", TWords{"ab"}},
      {"'open", std::nullopt},
      {"\"open", std::nullopt},
      {"end\\", std::nullopt},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.text), c.expected) << c.text;
  }
}

TEST(ExecExternTest, ShellOpenRaisesTheSystemsErrorText) {
  const std::string missing = std::strerror(ENOENT);
  for (const std::string& file : {std::string("dt-no-such-program"), std::string("/nonexistent/report.pdf"),
                                  std::string("")}) {
    try {
      ShellOpen(file, "", TShowMode::kNormal);
      ADD_FAILURE() << "no error for " << file;
    } catch (const TExecError& error) {
      EXPECT_EQ(std::string(error.what()), missing) << file;
    }
  }
  EXPECT_THROW(ShellOpen("sh", "-c 'unterminated", TShowMode::kNormal), TExecError);
}

TEST(ExecExternTest, ShellOpenStartsAProgramWithParametersAndReturns) {
  const fs::path folder = fs::temp_directory_path() / ("dt-exec-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path marker = folder / "started";
  // The working folder applies: the marker is written relative to it.
  ShellOpen("sh", "-c 'echo \"$0\" > started' 'one word'", folder.string(), TShowMode::kNormal);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::string text;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(marker);
    if (std::getline(in, text) && !text.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(text, "one word");
  fs::remove_all(folder);
}

// Documents go to xdg-open; a stand-in on PATH plays the desktop.
TEST(ExecExternTest, ShellOpenOfADocumentRaisesTheDesktopsErrorText) {
  const fs::path folder = fs::temp_directory_path() / ("dt-xdg-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path document = folder / "report.unknown";
  std::ofstream(document) << "text\n";
  const fs::path opener = folder / "xdg-open";
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (folder.string() + ":" + oldPath).c_str(), 1);
  struct TCase {
    std::string script;
    std::optional<std::string> error;
  };
  const TCase cases[] = {
      {"#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n",
       "xdg-open: no method available for opening '" + document.string() + "'"},
      {"#!/bin/sh\nexit 4\n", "xdg-open could not open \"" + document.string() + "\""},
      {"#!/bin/sh\ntest \"$1\" = '" + document.string() + "'\n", std::nullopt},
  };
  for (const TCase& c : cases) {
    std::ofstream(opener) << c.script;
    fs::permissions(opener, fs::perms::owner_all);
    std::optional<std::string> error;
    try {
      ShellOpen(document.string(), TShowMode::kNormal);
    } catch (const TExecError& raised) {
      error = raised.what();
    }
    EXPECT_EQ(error, c.error) << c.script;
  }
  ::setenv("PATH", oldPath.c_str(), 1);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace common
