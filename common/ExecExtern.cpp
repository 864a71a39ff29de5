/*
 * Starts child processes through posix_spawnp and never through a shell. SplitCommandLine turns a
 * text into argument words, and Spawn does the spawning: it puts chosen descriptors on the child's
 * 0..2, closes every descriptor from 3 up, clears the signal mask, resets six signals to their
 * defaults and can lay extra variables over the inherited environment. RunAndWait spawns, may
 * drain standard output and error through pipes with Collect, then blocks in waitpid for the exit
 * code. ShellOpen either spawns a program it finds and leaves reaping to a detached thread, or
 * hands the item to xdg-open and watches it for up to five seconds. TFd owns each descriptor, so
 * every early return closes it.
 */
#include "common/ExecExtern.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

// The process environment: passed to the child unchanged, or walked entry by entry when extra
// variables are merged.
extern char** environ;

namespace common {

namespace {

// Closes a descriptor on scope exit.
class TFd {
 public:
  TFd() = default;
  explicit TFd(int fd) : fd_(fd) {}
  // Copying is deleted so that a descriptor is never closed twice.
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  ~TFd() { Reset(); }
  int Get() const { return fd_; }
  // Closes any descriptor held before taking the new one. Reset() with no argument only closes,
  // which lets a caller drop a pipe end early; the destructor then finds -1 and does nothing.
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// A descriptor number the child gets as one of 0..2; -1 keeps ours.
struct TStdio {
  int in = -1;
  int out = -1;
  int err = -1;
};

// Starts the program; returns 0 or the errno value of the failure.
int Spawn(const std::vector<std::string>& argv, const std::string& folder, const TStdio& stdio,
          pid_t* pid, const std::vector<std::string>& environment = {}) {
  // An empty program name is refused before any spawn state is allocated, so nothing needs
  // destroying.
  if (argv.empty() || argv[0].empty()) return ENOENT;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  // A failed init is reported as ENOMEM. When only the attributes fail, the file actions already
  // made are destroyed first.
  if (posix_spawn_file_actions_init(&actions) != 0) return ENOMEM;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return ENOMEM;
  }
  int error = 0;
  // Only the chosen branch of the conditional runs, so after the first failure no later action is
  // added and that first errno value is the one returned.
  if (stdio.in >= 0) error = error ? error : posix_spawn_file_actions_adddup2(&actions, stdio.in, 0);
  if (stdio.out >= 0) error = error ? error : posix_spawn_file_actions_adddup2(&actions, stdio.out, 1);
  if (stdio.err >= 0) error = error ? error : posix_spawn_file_actions_adddup2(&actions, stdio.err, 2);
  // Nothing of ours leaks into the child: database files, sockets, locks.
  if (!error) error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // With an empty folder the child stays in the caller's current folder.
  if (!error && !folder.empty()) {
    error = posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  }
  // Qt and worker threads may block or ignore signals; the child starts clean.
  sigset_t empty;
  sigset_t defaults;
  sigemptyset(&empty);
  sigemptyset(&defaults);
  // Each of these signals gets its default disposition in the child, and the empty mask unblocks
  // every signal.
  for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, signal);
  if (!error) error = posix_spawnattr_setsigmask(&attributes, &empty);
  if (!error) error = posix_spawnattr_setsigdefault(&attributes, &defaults);
  // The mask and the defaults above take effect only with these flags set.
  if (!error) error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (!error) {
    // The argument pointers point into the strings of argv, which stays alive for the whole call;
    // the list must end with a null pointer.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> variables;
    if (!environment.empty()) {
      // An inherited entry is dropped when an own entry has the same name followed by '='.
      // Example: inherited "LANG=C" with own "LANG=de_DE.UTF-8" leaves only the own one. An
      // inherited entry without '=' counts as a name in full.
      for (char** variable = environ; *variable; ++variable) {
        const std::string_view entry = *variable;
        const std::string_view name = entry.substr(0, entry.find('='));
        const bool replaced = std::any_of(environment.begin(), environment.end(), [name](const std::string& own) {
          return own.size() > name.size() && own.compare(0, name.size(), name) == 0 && own[name.size()] == '=';
        });
        if (!replaced) variables.push_back(*variable);
      }
      // Own entries follow the inherited ones that were kept. Without own entries the unchanged
      // environ is passed.
      for (const std::string& own : environment) variables.push_back(const_cast<char*>(own.c_str()));
      variables.push_back(nullptr);
    }
    // posix_spawnp looks the name up in PATH when it has no '/'. On success the child's pid is
    // stored and 0 comes back.
    error = posix_spawnp(pid, args[0], &actions, &attributes, args.data(),
                         environment.empty() ? environ : variables.data());
  }
  // Both objects are destroyed on every path after their init succeeded, whatever error was
  // recorded.
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

// Waits for the child; its exit code, or -1.
int WaitExitCode(pid_t pid) {
  int status = 0;
  pid_t result;
  // An interrupted wait is retried, so a signal delivered to this thread does not lose the child's
  // status.
  do {
    result = ::waitpid(pid, &status, 0);
  } while (result < 0 && errno == EINTR);
  // -1 when waitpid failed or the child ended by a signal, which gives no exit code.
  if (result != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Reaps a child we do not wait for, so it leaves no zombie behind.
void ReapLater(pid_t pid) {
  // A detached thread blocks in waitpid for this one child and drops its status. Nothing joins it
  // or reports back.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// Reads both pipes until both are closed.
void Collect(int outFd, std::string* out, int errFd, std::string* err) {
  // A descriptor of -1 is ignored by poll. An absent pipe (fd -1) and a finished one drop out the
  // same way, and a sink is touched only while its descriptor is >= 0, so a null sink is safe when
  // paired with -1.
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {out, err};
  char buffer[8192];
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    // No time-out: the loop ends only when both pipes report end of file or an error.
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      // Any poll error other than an interruption ends collection with whatever has been read so
      // far.
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      // At most one read per ready pipe per round. A hang-up also sets revents, so the read then
      // returns 0 and the pipe leaves the loop.
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
      }
    }
  }
}

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  // Only a regular file that this process may execute counts; a directory with the x bit set does
  // not.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A program to start directly: a path to an executable file, or a bare name
// found in PATH.
bool IsProgram(const std::string& file, const std::string& folder) {
  // A name containing '/' is checked as a path; a relative one is taken against the folder when
  // one is given.
  if (file.find('/') != std::string::npos) {
    return IsExecutableFile(file[0] == '/' || folder.empty() ? file : folder + "/" + file);
  }
  const char* path = std::getenv("PATH");
  // The fallback search list applies only when PATH is unset, not when it is empty.
  std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const size_t colon = rest.find(':');
    const std::string_view part = rest.substr(0, colon);
    // An empty element means the current folder. Example: in "/bin::/usr/bin" the middle element
    // tries "./file".
    const std::string_view dir = part.empty() ? std::string_view(".") : part;
    std::string candidate;
    candidate.append(dir).append("/").append(file);
    if (IsExecutableFile(candidate)) return true;
    // The last element has no colon after it, so the search ends there.
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

// "http://...", "mailto:..." and the like.
bool IsUrl(std::string_view file) {
  const size_t colon = file.find(':');
  // A scheme needs at least two characters before the colon. Example: "mailto:x" passes; "a:b"
  // fails because its colon is at index 1.
  if (colon == std::string_view::npos || colon < 2) return false;
  for (size_t i = 0; i < colon; ++i) {
    const char c = file[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // The first character must be a letter, and the later ones letters, digits, '+', '-' or '.'. A
    // path such as "/tmp/a:b" fails on its '/'.
    if (!letter && !(i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return false;
  }
  return true;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

// Hands a document or URL to xdg-open. Its failures come back at once; when it
// is still running after a while, it is running the application it chose.
void OpenWithDesktop(const std::string& file, const std::string& folder, const TStdio& stdio) {
  // mkostemp fills in the X characters and opens the file close-on-exec. Unlinking it at once
  // leaves it reachable only through this descriptor.
  char name[] = "/tmp/dt-open-XXXXXX";
  TFd errors(::mkostemp(name, O_CLOEXEC));
  if (errors.Get() >= 0) ::unlink(name);
  TStdio withErrors = stdio;
  // xdg-open's standard error goes into the temporary file. When mkostemp failed, err is -1 and
  // its errors go to ours instead.
  withErrors.err = errors.Get();
  pid_t pid = 0;
  // The spawn error is thrown from here; its text names xdg-open.
  const int error = Spawn({"xdg-open", file}, folder, withErrors, &pid);
  if (error != 0) {
    throw TExecError("No program is available to open \"" + file + "\" (xdg-open: " +
                     std::strerror(error) + ")");
  }
  // Five seconds is the window in which a failure of xdg-open is reported to the caller.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (true) {
    // WNOHANG polls without blocking; the loop sleeps 20 ms between checks.
    const pid_t result = ::waitpid(pid, &status, WNOHANG);
    if (result == pid) break;
    // A failing waitpid, other than an interruption, ends the check without an error.
    if (result < 0 && errno != EINTR) return;
    if (std::chrono::steady_clock::now() >= deadline) {
      // Still running at the deadline counts as success. The background thread reaps it later.
      ReapLater(pid);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  std::string text;
  // The child wrote through a shared file offset, which now sits at the end, so the file is
  // rewound before reading.
  if (errors.Get() >= 0 && ::lseek(errors.Get(), 0, SEEK_SET) == 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(errors.Get(), buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  }
  text = Trimmed(std::move(text));
  // A failure that wrote nothing gets a generic message, so what() is never empty.
  if (text.empty()) text = "xdg-open could not open \"" + file + "\"";
  throw TExecError(text);
}

}  // namespace

std::optional<std::vector<std::string>> SplitCommandLine(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // A blank only ends a word that was started, so runs of blanks give no empty words.
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
      ++i;
    } else if (c == '\'') {
      // Everything up to the next single quote is copied as it stands, backslashes included.
      const size_t close = text.find('\'', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      word.append(text.substr(i + 1, close - i - 1));
      inWord = true;
      i = close + 1;
    } else if (c == '"') {
      inWord = true;
      ++i;
      while (true) {
        if (i >= text.size()) return std::nullopt;
        const char d = text[i];
        if (d == '"') {
          ++i;
          break;
        }
        // Inside double quotes a backslash escapes only those five characters. A backslash-newline
        // vanishes, and any other backslash is kept, so "a\b" stays a\b.
        if (d == '\\' && i + 1 < text.size() &&
            std::string_view("\\\"$`\n").find(text[i + 1]) != std::string_view::npos) {
          if (text[i + 1] != '\n') word += text[i + 1];
          i += 2;
        } else {
          word += d;
          ++i;
        }
      }
    } else if (c == '\\') {
      // A backslash as the last character makes the whole text invalid.
      if (i + 1 >= text.size()) return std::nullopt;
      // A backslash-newline joins lines, as in a shell.
      if (text[i + 1] != '\n') {
        word += text[i + 1];
        inWord = true;
      }
      i += 2;
    } else {
      word += c;
      inWord = true;
      ++i;
    }
  }
  // The last word has no blank after it and is added here.
  if (inWord) words.push_back(std::move(word));
  return words;
}

int RunAndWait(const std::vector<std::string>& argv, const TRunOptions& options) {
  TFd nullInput;
  TStdio stdio;
  if (options.show == TShowMode::kHidden) {
    // If /dev/null cannot be opened, Get() is -1 and the child inherits our standard input.
    nullInput.Reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    stdio.in = nullInput.Get();
  }
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  // The pipes are close-on-exec here, so only the ends placed on 1 and 2 reach the child. When
  // output is null no pipe is made, and both TFds below hold -1.
  if (options.output && ::pipe2(outPipe, O_CLOEXEC) != 0) return -1;
  TFd outRead(outPipe[0]);
  TFd outWrite(outPipe[1]);
  if (options.errors && ::pipe2(errPipe, O_CLOEXEC) != 0) return -1;
  TFd errRead(errPipe[0]);
  TFd errWrite(errPipe[1]);
  // A write end of -1 leaves that stream going to ours.
  stdio.out = outWrite.Get();
  stdio.err = errWrite.Get();

  pid_t pid = 0;
  // A failed spawn returns -1; the TFds close whatever was opened.
  if (Spawn(argv, std::string(), stdio, &pid, options.environment) != 0) return -1;
  // Our copies of the write ends must go, or the reads below never see the end.
  outWrite.Reset();
  errWrite.Reset();
  // With nothing to collect, the call goes straight to waiting. With one pipe only, Collect gets
  // -1 for the other.
  if (options.output || options.errors) {
    Collect(outRead.Get(), options.output, errRead.Get(), options.errors);
  }
  return WaitExitCode(pid);
}

int RunAndWait(std::string_view commandLine, TShowMode show) {
  const auto words = SplitCommandLine(commandLine);
  // Text that does not split, or splits into no words, gives -1 without spawning.
  if (!words || words->empty()) return -1;
  TRunOptions options;
  options.show = show;
  return RunAndWait(*words, options);
}

void ShellOpen(const std::string& file, const std::string& parameters, const std::string& workingFolder,
               TShowMode show) {
  // An empty name fails at once with the system's text for ENOENT.
  if (file.empty()) throw TExecError(std::strerror(ENOENT));
  TFd nullInput;
  TStdio stdio;
  if (show == TShowMode::kHidden) {
    nullInput.Reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    stdio.in = nullInput.Get();
  }
  if (IsProgram(file, workingFolder)) {
    auto words = SplitCommandLine(parameters);
    if (!words) throw TExecError(std::strerror(EINVAL));
    // The program itself becomes argv[0], ahead of the split parameters.
    words->insert(words->begin(), file);
    pid_t pid = 0;
    const int error = Spawn(*words, workingFolder, stdio, &pid);
    if (error != 0) throw TExecError(std::strerror(error));
    // The call returns without waiting; the exit code is never reported.
    ReapLater(pid);
    return;
  }
  // A document path must exist, so a missing file gets the stat error text instead of an xdg-open
  // failure. URLs skip this check.
  if (!IsUrl(file)) {
    const std::string path = file[0] == '/' || workingFolder.empty() ? file : workingFolder + "/" + file;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throw TExecError(std::strerror(errno));
  }
  OpenWithDesktop(file, workingFolder, stdio);
}

}  // namespace common
