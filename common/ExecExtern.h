// Starting other programs: run a program and wait for its exit code, or hand a
// file or program to the desktop's "open". The only place that creates
// processes. No shell is ever involved: command lines are split into words
// here, without expansions.
//
// Both operations run on the calling thread; RunAndWait blocks it until the
// program ends (no time-out). Children inherit the caller's folder and
// environment but no file descriptor other than 0, 1 and 2.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// Window show modes of the callers. Programs here have no windows of their own
// to hide: kHidden gives the child /dev/null as standard input, so a console
// program can never sit waiting for an answer nobody sees.
enum class TShowMode { kHidden, kNormal, kAsIs };

// Raised by ShellOpen; what() is the system's error text.
class TExecError : public std::runtime_error {
 public:
  explicit TExecError(const std::string& message) : std::runtime_error(message) {}
};

// Splits a command line into words as a POSIX shell would, without any
// expansion: blanks (space, tab, newline) separate words; '...' is literal;
// "..." keeps blanks, a backslash in it escapes only \ " $ ` and newline;
// outside quotes a backslash escapes the next character. nullopt for an
// unterminated quote or a trailing lone backslash.
std::optional<std::vector<std::string>> SplitCommandLine(std::string_view text);

struct TRunOptions {
  TShowMode show = TShowMode::kHidden;
  // When set, the child's standard output / standard error are collected
  // here instead of going to ours.
  std::string* output = nullptr;
  std::string* errors = nullptr;
  // Variables set for the child only, as "NAME=value", over the caller's
  // environment. The way to hand a child a secret: a command line is
  // readable by every user of the machine, an environment is not.
  std::vector<std::string> environment;
};

// Runs argv[0] (looked up in PATH when it has no '/') with the arguments and
// waits. Returns the exit code, or -1 when the process could not be created,
// the wait failed, or the process ended without an exit code (a signal).
// Never throws.
int RunAndWait(const std::vector<std::string>& argv, const TRunOptions& options = {});

// The same for a command line in one text (split by SplitCommandLine); -1 also
// when the text cannot be split or is empty.
int RunAndWait(std::string_view commandLine, TShowMode show);

// Opens a file, document, URL or program and returns at once. A program
// (found in PATH, or a path to an executable file) is started directly with
// the parameters split into words; anything else goes to xdg-open.
// workingFolder empty = the caller's folder. Raises TExecError with the
// system's text when the thing cannot be started or xdg-open reports failure.
void ShellOpen(const std::string& file, const std::string& parameters,
               const std::string& workingFolder, TShowMode show);
inline void ShellOpen(const std::string& file, const std::string& parameters, TShowMode show) {
  ShellOpen(file, parameters, std::string(), show);
}
inline void ShellOpen(const std::string& file, TShowMode show) {
  ShellOpen(file, std::string(), std::string(), show);
}

}  // namespace common
