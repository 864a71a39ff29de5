// The installed program for end-to-end tests: install it into a folder with
// "cmake --install", run it headless there, talk to it over loopback, stop it.
// Tests that include this define DT_CMAKE_COMMAND and DT_BUILD_DIR.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/ExecExtern.h"

namespace testsupport {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A loopback TCP port nobody listens on right now.
inline int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// pump runs between the checks: a test serving a simulated peer through Qt
// passes its event processing so the peer keeps answering while it waits.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit,
                      const std::function<void()>& pump = {}) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (pump) pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(pump ? 10 : 100));
  }
  return true;
}

// A connected socket to the loopback port, or -1 when nobody accepted in time.
inline int ConnectWithin(int port, std::chrono::milliseconds limit, const std::function<void()>& pump = {}) {
  int connected = -1;
  const auto tryOnce = [&] {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      connected = fd;
      return true;
    }
    ::close(fd);
    return false;
  };
  if (tryOnce()) return connected;
  WaitUntil(tryOnce, limit, pump);
  return connected;
}

// Exit code of "cmake --install" of this build into prefix; its output in *output.
inline int InstallProgram(const fs::path& prefix, std::string* output) {
  common::TRunOptions options;
  options.output = output;
  options.errors = output;
  return common::RunAndWait({DT_CMAKE_COMMAND, "--install", DT_BUILD_DIR, "--prefix", prefix.string()}, options);
}

// Runs the installed dialtrove-tool; its exit code, the standard output in *output.
inline int RunInstalledTool(const fs::path& home, const std::vector<std::string>& args, std::string* output) {
  std::vector<std::string> argv{(home / "dialtrove-tool").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  common::TRunOptions options;
  options.output = output;
  options.errors = output;
  return common::RunAndWait(argv, options);
}

// Starts the installed program headless; its standard error is appended to
// stderr.txt in the home.
inline pid_t StartHeadless(const fs::path& home) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const std::string err = (home / "stderr.txt").string();
    std::freopen(err.c_str(), "a", stderr);
    const std::string program = (home / "dialtrove").string();
    ::execl(program.c_str(), program.c_str(), "--headless", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// Exit status (128 + signal when killed), or -1 when it has not ended in time.
inline int WaitForExit(pid_t pid, std::chrono::milliseconds limit, const std::function<void()>& pump = {}) {
  int status = 0;
  bool ended = ::waitpid(pid, &status, WNOHANG) == pid;
  if (!ended) ended = WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit, pump);
  if (!ended) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// SIGTERM, then the exit status as WaitForExit gives it.
inline int StopProgram(pid_t pid, std::chrono::milliseconds limit, const std::function<void()>& pump = {}) {
  ::kill(pid, SIGTERM);
  return WaitForExit(pid, limit, pump);
}

// For tear-down: a program still running is killed and reaped.
inline void KillProgram(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace testsupport
