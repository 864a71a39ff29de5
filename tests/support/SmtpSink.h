// A real SMTP server for tests (smtp_sink.py over aiosmtpd) on a loopback
// port: the mails it received are files in a folder. Stop and Start again
// keep the port and the mails.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class TSmtpSink {
 public:
  // auth "user:password" makes the server ask for a login.
  TSmtpSink(std::filesystem::path folder, int port, std::string auth = {})
      : folder_(std::move(folder)), port_(port), auth_(std::move(auth)) {
    std::filesystem::create_directories(folder_);
  }
  ~TSmtpSink() { Stop(); }
  TSmtpSink(const TSmtpSink&) = delete;
  TSmtpSink& operator=(const TSmtpSink&) = delete;

  // A loopback TCP port nobody listens on right now.
  static int FreePort() {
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

  static std::filesystem::path Script() {
    const char* source = std::getenv("DIALTROVE_TEST_SOURCE");
    if (!source) throw std::runtime_error("DIALTROVE_TEST_SOURCE is not set");
    return std::filesystem::path(source) / "tests/support/smtp_sink.py";
  }

  // Starts the server and waits until it listens; throws when it does not.
  void Start() {
    if (pid_ > 0) return;
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    const std::string script = Script().string();
    const std::string port = std::to_string(port_);
    const std::string folder = folder_.string();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      if (auth_.empty()) {
        ::execl("/usr/bin/python3", "python3", script.c_str(), port.c_str(), folder.c_str(), nullptr);
      } else {
        ::execl("/usr/bin/python3", "python3", script.c_str(), port.c_str(), folder.c_str(), "--auth", auth_.c_str(), nullptr);
      }
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c;
    while (line.find("ready\n") == std::string::npos) {
      const ssize_t n = ::read(out[0], &c, 1);
      if (n == 1) {
        line += c;
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
    ::close(out[0]);
    if (line.find("ready") == std::string::npos) {
      Stop();
      throw std::runtime_error("the SMTP server did not start (python3-aiosmtpd installed?)");
    }
  }

  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  int Port() const { return port_; }

  // The received mails, oldest first, whole.
  std::vector<std::string> Mails() const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      if (entry.path().extension() == ".eml") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> mails;
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      mails.push_back(text.str());
    }
    return mails;
  }

 private:
  std::filesystem::path folder_;
  int port_;
  std::string auth_;
  pid_t pid_ = -1;
};

}  // namespace testsupport
