// The web view and JSON API, served by the program that runs the capture.
//
// HTTPS through OpenSSL (cpp-httplib's server). Requests are served by a pool
// of threads of its own, each with its own database attachment, so a slow
// report or a hostile client never touches the capture's threads or
// connection. The pool bounds the connections held at once: when every
// thread is busy and the wait list is full, the accepting thread waits and
// further peers wait in the kernel's backlog. Request lines and headers are
// capped by the library (8 KiB each), bodies at 16 KiB, idle and slow
// connections cut by time-outs.
//
// Every page and API call needs a login: a session cookie (Secure,
// HttpOnly, SameSite=Strict) from the login form, or an API token
// ("Authorization: Bearer ..."). Logins and failures go to "web.log".
//
// Start and Stop from one thread (start-up and shut-down); the object must
// outlive its serving threads, which Stop (or the destructor) joins.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "db/Database.h"

namespace runtime {
class TDBIniFile;
}

namespace web {

struct TWebSettings {
  bool enabled = false;
  int port = 8443;
  std::string address;  // empty: every interface
  std::string cert, key;  // PEM files; empty: a self-signed pair in the installation folder
  std::string allowedHosts;  // as the receiver's: empty lets anyone in
  int threads = 8;           // requests served at once
  int queued = 64;           // accepted connections waiting for a thread
  int sessionMinutes = 30;   // a session ends after this long unused
};

// Section "Web": enabled, port, address, cert, key, allowed_hosts, threads,
// queued, session_minutes.
TWebSettings ReadWebSettings(runtime::TDBIniFile& ini);

struct TWebServerSetup {
  TWebSettings settings;
  db::TConnectParams database;
  std::filesystem::path home;          // where a self-signed pair is kept
  std::filesystem::path logs;          // web.log
  std::filesystem::path translations;  // dialtrove_bg.qm
  // PBKDF2 iterations of digests the server makes (none now); tests.
  int iterations = 0;
};

// Makes a self-signed certificate and key (EC P-256, ten years, for
// localhost and this host's name) as PEM files, mode 0600. Throws
// std::runtime_error.
void MakeSelfSignedCertificate(const std::filesystem::path& cert, const std::filesystem::path& key);

class TWebServer {
 public:
  explicit TWebServer(TWebServerSetup setup);
  ~TWebServer();
  TWebServer(const TWebServer&) = delete;
  TWebServer& operator=(const TWebServer&) = delete;

  // Binds (port 0: any free port) and serves on threads of its own. False
  // with the reason when the certificate or the port cannot be had.
  bool Start(std::string& error);
  int Port() const;
  // Stops accepting, lets the running requests end and joins the threads.
  void Stop();

  struct TImpl;

 private:
  std::unique_ptr<TImpl> impl_;
};

}  // namespace web
