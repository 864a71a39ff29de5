/*
 * Runs the HTTPS web view on cpp-httplib and OpenSSL. It reads the settings, makes a self-signed
 * certificate when none is configured, and serves the pages and the JSON API. Start builds the SSL
 * server, installs a bounded thread pool as its task queue, registers the routes and runs the
 * listening loop on a thread of its own; Stop releases the pool, stops the loop and joins it. Each
 * request gets security headers and a host check, then Authenticate resolves a bearer token or
 * session cookie to an account, read anew each time. Sessions live in memory, and each serving
 * thread keeps its own database connection.
 */
#include "web/WebServer.h"

#include <fcntl.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "calls/AllowedHosts.h"
#include "runtime/IniFile.h"
#include "runtime/Log.h"
#include "web/LoginGuard.h"
#include "web/WebAccounts.h"
#include "web/WebPages.h"
#include "web/WebReports.h"

namespace web {

TWebSettings ReadWebSettings(runtime::TDBIniFile& ini) {
  TWebSettings settings;
  // Port, threads, queued and session length default to TWebSettings' own values. The last three
  // are clamped, so threads=0 gives 1 and session_minutes=5000 gives 1440.
  settings.enabled = ini.ReadBool("Web", "enabled", false);
  settings.port = ini.ReadInteger("Web", "port", settings.port);
  settings.address = ini.ReadString("Web", "address", "");
  settings.cert = ini.ReadString("Web", "cert", "");
  settings.key = ini.ReadString("Web", "key", "");
  settings.allowedHosts = ini.ReadString("Web", "allowed_hosts", "");
  settings.threads = std::clamp(ini.ReadInteger("Web", "threads", settings.threads), 1, 256);
  settings.queued = std::clamp(ini.ReadInteger("Web", "queued", settings.queued), 0, 4096);
  settings.sessionMinutes = std::clamp(ini.ReadInteger("Web", "session_minutes", settings.sessionMinutes), 1, 24 * 60);
  return settings;
}

namespace {

// ---------------------------------------------------------------------------
// Certificate.

struct TPkeyFree {
  // These deleters let unique_ptr free the OpenSSL key and certificate on every throw path of
  // MakeSelfSignedCertificate.
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct TX509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};

void WritePem(const std::filesystem::path& path, const std::function<bool(FILE*)>& write) {
  // A newly created file gets mode 0600, so the private key is not readable by other users. Once
  // fdopen succeeds, the FILE owns the descriptor and fclose closes it; only the failure path
  // closes fd directly.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + path.string());
  ::fchmod(fd, 0600);  // an older file of that name keeps its mode otherwise
  FILE* file = ::fdopen(fd, "w");
  if (!file) {
    ::close(fd);
    throw std::runtime_error("cannot write " + path.string());
  }
  const bool written = write(file);
  // fclose flushes, so a failed flush throws just as a failed PEM write does.
  if (std::fclose(file) != 0 || !written) throw std::runtime_error("cannot write " + path.string());
}

std::string HostName() {
  char name[256] = {};
  // One byte is held back from a zeroed buffer, so the name stays terminated even when truncated.
  // An error or an empty name gives localhost.
  if (::gethostname(name, sizeof name - 1) != 0 || !*name) return "localhost";
  return name;
}

}  // namespace

void MakeSelfSignedCertificate(const std::filesystem::path& certPath, const std::filesystem::path& keyPath) {
  std::unique_ptr<EVP_PKEY, TPkeyFree> key(EVP_EC_gen("P-256"));
  if (!key) throw std::runtime_error("no key from the crypto library");
  std::unique_ptr<X509, TX509Free> cert(X509_new());
  if (!cert) throw std::runtime_error("no certificate from the crypto library");
  // Version value 2 denotes an X.509 v3 certificate, which the subject-alternative-name extension
  // below requires.
  X509_set_version(cert.get(), 2);
  std::string serial = RandomHex(16);
  // The serial is random hex whose first digit is forced to '1', so the number is nonzero and its
  // top bit is clear, keeping it positive.
  serial[0] = '1';  // positive
  BIGNUM* number = nullptr;
  BN_hex2bn(&number, serial.c_str());
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
  BN_free(number);
  // Valid from one hour before now, so a client whose clock runs slightly behind still accepts it,
  // and for ten years after.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  const std::string host = HostName();
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Dialtrove"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(host.c_str()), -1,
                             -1, 0);
  // Issuer and subject are the same name: the certificate signs itself.
  X509_set_issuer_name(cert.get(), name);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, cert.get(), cert.get(), nullptr, nullptr, 0);
  const std::string altNames = "DNS:localhost,IP:127.0.0.1,DNS:" + host;
  if (X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, altNames.c_str())) {
    X509_add_ext(cert.get(), extension, -1);
    X509_EXTENSION_free(extension);
  }
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) throw std::runtime_error("cannot sign the certificate");
  // The key is written before the certificate. Start regenerates both when either file is missing,
  // so a run that stops between the two writes is redone on the next start.
  WritePem(keyPath, [&](FILE* file) {
    return PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
  });
  WritePem(certPath, [&](FILE* file) { return PEM_write_X509(file, cert.get()) == 1; });
}

namespace {

// ---------------------------------------------------------------------------
// Threads.

// A fixed pool whose wait list is bounded: the accepting thread waits for
// room, so the connections held never pass threads + queued.
class TBoundedPool final : public httplib::TaskQueue {
 public:
  TBoundedPool(std::size_t threads, std::size_t queued) : queued_(queued) {
    // Every worker starts at construction and runs Work until shutdown.
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
  }
  ~TBoundedPool() override { shutdown(); }

  // Blocks the accepting thread while the list is full. The room is queued_ plus the idle workers,
  // because an idle worker takes a job at once; with queued 0 and two idle workers, two jobs get
  // in. Once stopping_ is set, it no longer blocks.
  void enqueue(std::function<void()> fn) override {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return stopping_ || jobs_.size() < queued_ + idle_; });
    jobs_.push_back(std::move(fn));
    work_.notify_one();
  }

  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      // stopped_ makes a second call, including the one from the destructor, return at once.
      if (stopped_) return;
      stopping_ = stopped_ = true;
    }
    work_.notify_all();
    room_.notify_all();
    // Joining waits for the workers, which first run every job still in the list.
    for (std::thread& thread : threads_) thread.join();
  }

  // Lets a waiting accept through at once (the server is stopping).
  void Release() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    room_.notify_all();
  }

 private:
  void Work() {
    // Reports yield the processor to the capture: on Linux a thread has a
    // nice value of its own. Failing to lower it is harmless.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        // Counting this worker as idle raises the room that enqueue waits on, so a blocked accept
        // is woken.
        ++idle_;
        room_.notify_one();
        work_.wait(lock, [&] { return stopped_ || !jobs_.empty(); });
        --idle_;
        // Jobs left at the stop still run: each one closes its socket.
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
        // Taking a job frees a slot, so one waiting enqueue is woken.
        room_.notify_one();
      }
      job();
    }
  }

  // Guards the wait list and the flags; the accepting thread and the workers take it.
  std::mutex mutex_;
  // work_ wakes workers for a new job or the stop; room_ wakes the accepting thread when space
  // opens.
  std::condition_variable work_, room_;
  std::deque<std::function<void()>> jobs_;
  std::size_t queued_;
  std::size_t idle_ = 0;
  bool stopping_ = false, stopped_ = false;
  std::vector<std::thread> threads_;
};

// ---------------------------------------------------------------------------
// Sessions.

struct TSession {
  std::string name;
  std::string language;  // "en", "bg" or empty: the browser's
  std::chrono::steady_clock::time_point lastUse;
};

// Holds login sessions in memory only, so they end with the process. Expiry is by idle time; it is
// checked on each use and pruned when a session opens.
class TSessions {
 public:
  explicit TSessions(std::chrono::minutes idle) : idle_(idle) {}

  // The raw id goes only to the caller, for the cookie; the map keeps its SHA-256 digest. Prune
  // drops every expired entry first.
  std::string Open(const std::string& name) {
    const std::string id = RandomHex(32);
    std::lock_guard lock(mutex_);
    Prune();
    sessions_[Sha256Hex(id)] = {name, "", std::chrono::steady_clock::now()};
    return id;
  }
  // The session of the id, renewed; nothing when unknown or expired.
  std::optional<TSession> Use(const std::string& id) {
    // An empty id, as when no cookie was sent, is no session.
    if (id.empty()) return std::nullopt;
    std::lock_guard lock(mutex_);
    const auto found = sessions_.find(Sha256Hex(id));
    if (found == sessions_.end()) return std::nullopt;
    const auto now = std::chrono::steady_clock::now();
    // An entry idle for longer than idle_ is erased on sight. Otherwise lastUse moves to now, so
    // the timeout counts from the last request and not from the login. The caller gets a copy.
    if (now - found->second.lastUse > idle_) {
      sessions_.erase(found);
      return std::nullopt;
    }
    found->second.lastUse = now;
    return found->second;
  }
  void SetLanguage(const std::string& id, const std::string& language) {
    std::lock_guard lock(mutex_);
    const auto found = sessions_.find(Sha256Hex(id));
    // An id not in the map, such as the empty one a token caller has, changes nothing.
    if (found != sessions_.end()) found->second.language = language;
  }
  void Close(const std::string& id) {
    std::lock_guard lock(mutex_);
    sessions_.erase(Sha256Hex(id));
  }

 private:
  void Prune() {
    const auto now = std::chrono::steady_clock::now();
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      it = now - it->second.lastUse > idle_ ? sessions_.erase(it) : std::next(it);
    }
  }

  std::chrono::minutes idle_;
  std::mutex mutex_;  // guards sessions_: every request thread reads it
  // By the digest of the id: a copy of memory does not hand out live ids.
  std::map<std::string, TSession> sessions_;
};

constexpr const char* kCookie = "dialtrove_session";

// Splits the header on ';', drops leading spaces and returns the value of the first pair that
// starts with name and '='. For "a=1; dialtrove_session=ab" it gives "ab"; a missing cookie gives
// an empty string.
std::string CookieValue(const httplib::Request& request, const std::string& name) {
  const std::string header = request.get_header_value("Cookie");
  std::size_t pos = 0;
  while (pos < header.size()) {
    std::size_t end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    std::string item = header.substr(pos, end - pos);
    const std::size_t first = item.find_first_not_of(' ');
    item = first == std::string::npos ? std::string() : item.substr(first);
    if (item.rfind(name + "=", 0) == 0) return item.substr(name.size() + 1);
    pos = end + 1;
  }
  return {};
}

double SteadySeconds() {
  // Monotonic seconds for the login guard, unaffected by changes of the wall clock.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// ---------------------------------------------------------------------------

struct TWebServer::TImpl {
  // sessions is built from setup, which is declared first and so is initialized first.
  explicit TImpl(TWebServerSetup s)
      : setup(std::move(s)),
        sessions(std::chrono::minutes(setup.settings.sessionMinutes)),
        log((setup.logs / "web.log").string(), true),
        hosts(setup.settings.allowedHosts),
        pages(setup.translations) {}

  TWebServerSetup setup;
  TSessions sessions;
  TLoginGuard guard;
  runtime::TLog log;
  calls::TAllowedHosts hosts;
  TWebPages pages;
  std::unique_ptr<httplib::SSLServer> server;
  // new_task_queue sets this on the listening thread, and Stop reads it from another thread, so it
  // is atomic.
  std::atomic<TBoundedPool*> pool{nullptr};  // owned by the server's listening loop
  std::thread listener;
  int port = 0;

  // Each serving thread's own attachment, made at its first request.
  db::TDatabase& Connection() {
    // Each pool thread keeps its connection for every later request it serves. owner makes a
    // thread that served a different TImpl open a new connection to the current setup.
    thread_local std::unique_ptr<db::TDatabase> connection;
    thread_local const TImpl* owner = nullptr;
    if (!connection || owner != this) {
      connection = std::make_unique<db::TDatabase>(setup.database);
      owner = this;
    }
    return *connection;
  }

  void Log(const std::string& text) { log.Write(text); }

  // The account of the request: a bearer token, or a session cookie.
  struct TAuth {
    std::optional<TWebUser> user;
    std::string sessionId;
    std::string language;
  };
  TAuth Authenticate(const httplib::Request& request) {
    TAuth auth;
    const std::string authorization = request.get_header_value("Authorization");
    // A Bearer header decides alone: a refused token is logged, and the cookie is not looked at.
    if (authorization.rfind("Bearer ", 0) == 0) {
      TWebAccounts accounts(Connection(), setup.iterations);
      // substr(7) drops the "Bearer " prefix.
      auth.user = accounts.CheckToken(authorization.substr(7));
      if (!auth.user) Log("Refused API token from " + request.remote_addr);
      return auth;
    }
    const std::string id = CookieValue(request, kCookie);
    if (const auto session = sessions.Use(id)) {
      // Read anew each time: a removed account or a change of groups holds at once.
      TWebAccounts accounts(Connection(), setup.iterations);
      auth.user = accounts.Find(session->name);
      // A session whose account has gone is closed, but its id and language are still returned
      // with an empty user.
      if (!auth.user) sessions.Close(id);
      auth.sessionId = id;
      auth.language = session->language;
    }
    return auth;
  }

  std::string Language(const httplib::Request& request, const TAuth& auth) const {
    // A session's choice wins. Otherwise the first of "bg" or "en" found in Accept-Language is
    // used: "bg,en;q=0.8" gives bg, and no header gives en. The search is a plain substring match
    // that ignores quality weights.
    if (!auth.language.empty()) return auth.language;
    const std::string accept = request.get_header_value("Accept-Language");
    const std::size_t bg = accept.find("bg"), en = accept.find("en");
    return bg != std::string::npos && (en == std::string::npos || bg < en) ? "bg" : "en";
  }

  void Routes();
  void Login(const httplib::Request& request, httplib::Response& response);
};

namespace {

void SecurityHeaders(httplib::Response& response) {
  // Called before routing, so every answer, including 403 and errors, carries these headers. The
  // policy lets no script run and takes styles only from this origin.
  response.set_header("Strict-Transport-Security", "max-age=31536000");
  response.set_header("X-Content-Type-Options", "nosniff");
  response.set_header("X-Frame-Options", "DENY");
  response.set_header("Referrer-Policy", "no-referrer");
  response.set_header("Cache-Control", "no-store");
  response.set_header("Content-Security-Policy",
                      "default-src 'none'; style-src 'self'; img-src 'self' data:; form-action 'self'; "
                      "frame-ancestors 'none'");
}

void Json(httplib::Response& response, int status, const std::string& body) {
  response.status = status;
  response.set_content(body, "application/json; charset=utf-8");
}

void Redirect(httplib::Response& response, const std::string& to) {
  response.status = 303;
  response.set_header("Location", to);
}

TParams Params(const httplib::Request& request) {
  TParams params;
  // Keeps every occurrence of a name, so Single can refuse a repeated parameter.
  for (const auto& [name, value] : request.params) params.emplace(name, value);
  return params;
}

}  // namespace

void TWebServer::TImpl::Login(const httplib::Request& request, httplib::Response& response) {
  const std::string name = request.get_param_value("name");
  const std::string password = request.get_param_value("password");
  const std::string address = request.remote_addr;
  // An empty TAuth is passed, so the language comes from the headers alone; no session exists yet.
  const std::string language = Language(request, {});
  const double now = SteadySeconds();
  // The guard is checked before the password, so a locked name and address get 429 without
  // CheckPassword being called.
  if (guard.Locked(name, address, now)) {
    Log("Login refused (locked out): \"" + name + "\" from " + address);
    response.status = 429;
    response.set_content(pages.Login(language, pages.Text(language, "Too many failed logins. Try again later.")),
                         "text/html; charset=utf-8");
    return;
  }
  TWebAccounts accounts(Connection(), setup.iterations);
  const std::optional<TWebUser> user = accounts.CheckPassword(name, password);
  if (!user) {
    // A failure is recorded for both the name and the address. Failed reports whether this attempt
    // started a lockout, and the log line says so.
    const bool locked = guard.Failed(name, address, now);
    Log("Login failed: \"" + name + "\" from " + address + (locked ? " (now locked out for ten minutes)" : ""));
    response.status = 401;
    response.set_content(pages.Login(language, pages.Text(language, "Wrong name or password.")),
                         "text/html; charset=utf-8");
    return;
  }
  guard.Succeeded(name);
  const std::string id = sessions.Open(user->name);
  Log("Login: \"" + user->name + "\" (" + std::string(RoleName(user->role)) + ") from " + address);
  // The cookie carries the raw id. Secure, HttpOnly and SameSite=Strict keep it to HTTPS, out of
  // reach of page script and off cross-site requests.
  response.set_header("Set-Cookie", std::string(kCookie) + "=" + id + "; Path=/; Secure; HttpOnly; SameSite=Strict");
  Redirect(response, "/");
}

void TWebServer::TImpl::Routes() {
  httplib::SSLServer& s = *server;
  // Runs before any route: unless the allowed list admits anyone, a peer outside it gets 403. So
  // does an address that does not parse.
  s.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    SecurityHeaders(response);
    if (!hosts.Anyone()) {
      const auto peer = calls::ParseNetAddress(request.remote_addr);
      if (!peer || !hosts.Allows(*peer)) {
        response.status = 403;
        response.set_content("Forbidden", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // Logs the exception text but sends the client only a generic message, as JSON for paths under
  // /api/.
  s.set_exception_handler([this](const httplib::Request& request, httplib::Response& response, std::exception_ptr error) {
    std::string text = "unknown error";
    try {
      if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
      text = e.what();
    } catch (...) {
    }
    Log("Request failed: " + request.method + " " + request.path + ": " + text);
    if (request.path.rfind("/api/", 0) == 0) {
      Json(response, 500, ErrorJson("the request failed"));
    } else {
      response.status = 500;
      response.set_content("The request failed; see web.log.", "text/plain; charset=utf-8");
    }
  });

  s.Get("/style.css", [this](const httplib::Request&, httplib::Response& response) {
    // Only the style sheet may be cached; this header replaces the no-store that SecurityHeaders
    // set.
    response.set_header("Cache-Control", "max-age=3600");
    response.set_content(pages.Style(), "text/css; charset=utf-8");
  });
  s.Get("/login", [this](const httplib::Request& request, httplib::Response& response) {
    response.set_content(pages.Login(Language(request, Authenticate(request)), ""), "text/html; charset=utf-8");
  });
  s.Post("/login", [this](const httplib::Request& request, httplib::Response& response) { Login(request, response); });
  s.Post("/logout", [this](const httplib::Request& request, httplib::Response& response) {
    const TAuth auth = Authenticate(request);
    if (!auth.sessionId.empty()) {
      sessions.Close(auth.sessionId);
      if (auth.user) Log("Logout: \"" + auth.user->name + "\" from " + request.remote_addr);
    }
    // The cookie is cleared with Max-Age=0 even when no session was found.
    response.set_header("Set-Cookie", std::string(kCookie) + "=; Path=/; Max-Age=0; Secure; HttpOnly; SameSite=Strict");
    Redirect(response, "/login");
  });

  // Pages: a login first.
  auto page = [this](auto render) {
    // Unauthenticated requests are redirected to /login. Any other request gets a context and a
    // TWebReports on this thread's connection, and a non-empty attachment name becomes a
    // Content-Disposition header.
    return [this, render](const httplib::Request& request, httplib::Response& response) {
      const TAuth auth = Authenticate(request);
      if (!auth.user) return Redirect(response, "/login");
      TPageContext context{*auth.user, Language(request, auth), Params(request), request.path};
      TWebReports reports(Connection());
      TPageResult result = render(context, reports);
      response.status = result.status;
      if (!result.attachment.empty()) {
        response.set_header("Content-Disposition", "attachment; filename=\"" + result.attachment + "\"");
      }
      response.set_content(result.body, result.type);
    };
  };
  s.Get("/", page([this](const TPageContext& c, TWebReports& r) { return pages.Dashboard(c, r); }));
  s.Get("/report", page([this](const TPageContext& c, TWebReports& r) { return pages.Report(c, r); }));
  s.Get("/report.csv", page([this](const TPageContext& c, TWebReports& r) { return pages.ReportCsv(c, r); }));
  s.Get("/directory", page([this](const TPageContext& c, TWebReports& r) { return pages.Directory(c, r); }));
  s.Get("/language", [this](const httplib::Request& request, httplib::Response& response) {
    const TAuth auth = Authenticate(request);
    if (!auth.user) return Redirect(response, "/login");
    const std::string to = request.get_param_value("to");
    // Only en and bg are stored; any other value just redirects.
    if (to == "en" || to == "bg") sessions.SetLanguage(auth.sessionId, to);
    Redirect(response, "/");
  });

  // The API: JSON answers, 401 without a login, 400 for a bad parameter.
  auto api = [this](auto answer) {
    // TBadRequest becomes a 400 with its message; any other exception goes on to the exception
    // handler, which answers 500.
    return [this, answer](const httplib::Request& request, httplib::Response& response) {
      const TAuth auth = Authenticate(request);
      if (!auth.user) return Json(response, 401, ErrorJson("login required"));
      try {
        TWebReports reports(Connection());
        Json(response, 200, answer(Params(request), *auth.user, reports));
      } catch (const TBadRequest& bad) {
        Json(response, 400, ErrorJson(bad.what));
      }
    };
  };
  s.Get("/api/totals", api([](const TParams& params, const TWebUser& user, TWebReports& reports) {
    // Totals accept by but not limit or offset; the calls route below accepts the reverse.
    TWebReports::CheckKnown(params, {"from", "to", "by", "ext", "pin", "phone", "type"});
    const auto by = params.find("by");
    // A missing by passes an empty string, which TotalsKey refuses with 400.
    const TTotalsKey key = TWebReports::TotalsKey(by == params.end() ? "" : by->second);
    return TotalsJson(reports.Totals(params, user, key), key);
  }));
  s.Get("/api/calls", api([](const TParams& params, const TWebUser& user, TWebReports& reports) {
    TWebReports::CheckKnown(params, {"from", "to", "ext", "pin", "phone", "type", "limit", "offset"});
    return CallsJson(reports.Calls(params, user));
  }));
  // Not even an unknown path is told apart without a login.
  s.set_error_handler([this](const httplib::Request& request, httplib::Response& response) {
    // Only 404 is reshaped. For a logged-in user, a 404 outside /api/ keeps httplib's own answer.
    if (response.status != 404) return;
    const bool isApi = request.path.rfind("/api/", 0) == 0;
    if (!Authenticate(request).user) {
      if (isApi) return Json(response, 401, ErrorJson("login required"));
      return Redirect(response, "/login");
    }
    if (isApi) Json(response, 404, ErrorJson("no such call"));
  });
}

TWebServer::TWebServer(TWebServerSetup setup) : impl_(std::make_unique<TImpl>(std::move(setup))) {}

TWebServer::~TWebServer() { Stop(); }

int TWebServer::Port() const { return impl_->port; }

bool TWebServer::Start(std::string& error) {
  TImpl& impl = *impl_;
  const TWebSettings& settings = impl.setup.settings;
  std::filesystem::path cert = settings.cert, key = settings.key;
  try {
    // Configured files are used only when both cert and key are set. Otherwise web-cert.pem and
    // web-key.pem in home are used, and both are made whenever either one is missing.
    if (cert.empty() || key.empty()) {
      cert = impl.setup.home / "web-cert.pem";
      key = impl.setup.home / "web-key.pem";
      if (!std::filesystem::exists(cert) || !std::filesystem::exists(key)) {
        MakeSelfSignedCertificate(cert, key);
        impl.Log("Made a self-signed certificate: " + cert.string());
      }
    }
  } catch (const std::exception& e) {
    error = std::string("Web view: no certificate: ") + e.what();
    return false;
  }
  // The setup fails if the chain, the key or their match fails, and is_valid below reports that.
  // TLS 1.2 is the lowest version accepted.
  impl.server = std::make_unique<httplib::SSLServer>([&](SSL_CTX& context) {
    SSL_CTX_set_min_proto_version(&context, TLS1_2_VERSION);
    return SSL_CTX_use_certificate_chain_file(&context, cert.c_str()) == 1 &&
           SSL_CTX_use_PrivateKey_file(&context, key.c_str(), SSL_FILETYPE_PEM) == 1 &&
           SSL_CTX_check_private_key(&context) == 1;
  });
  if (!impl.server->is_valid()) {
    error = "Web view: the certificate or key cannot be used: " + cert.string();
    impl.server.reset();
    return false;
  }
  // httplib calls this when the listening loop starts. The pointer is kept so Stop can release a
  // blocked accept; settings is captured by copy and impl by reference.
  impl.server->new_task_queue = [&impl, settings] {
    auto* pool = new TBoundedPool(static_cast<std::size_t>(settings.threads), static_cast<std::size_t>(settings.queued));
    impl.pool = pool;
    return pool;
  };
  // Request bodies are capped at 16 KiB; the timeouts are in seconds.
  impl.server->set_payload_max_length(16 * 1024);
  impl.server->set_read_timeout(10);
  impl.server->set_write_timeout(30);
  impl.server->set_keep_alive_timeout(3);
  impl.server->set_keep_alive_max_count(100);
  impl.Routes();
  const std::string address = settings.address.empty() ? "0.0.0.0" : settings.address;
  // Port 0 lets the system choose a free port, which bind_to_any_port returns. A failure leaves
  // the port at zero or below, and the check that follows catches it.
  if (settings.port == 0) {
    impl.port = impl.server->bind_to_any_port(address);
  } else if (impl.server->bind_to_port(address, settings.port)) {
    impl.port = settings.port;
  }
  if (impl.port <= 0) {
    error = "Web view: cannot listen at " + address + " port " + std::to_string(settings.port);
    impl.server.reset();
    return false;
  }
  impl.listener = std::thread([&impl] { impl.server->listen_after_bind(); });
  // Stop needs a running loop to stop: wait for it (a moment).
  for (int i = 0; i < 500 && !impl.server->is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  impl.Log("Web view listening at " + address + " port " + std::to_string(impl.port));
  return true;
}

void TWebServer::Stop() {
  TImpl& impl = *impl_;
  if (!impl.server) return;
  // The pool is released first, so an accept blocked in enqueue returns and the loop can notice
  // the stop.
  if (TBoundedPool* pool = impl.pool.load()) pool->Release();
  impl.server->stop();
  // Joining waits until listen returns. Since server is reset below, a second Stop, or a Stop
  // without a successful Start, returns at the first check.
  if (impl.listener.joinable()) impl.listener.join();
  impl.server.reset();
  // The listening loop's pool is gone once the loop has returned, so the pointer is cleared.
  impl.pool = nullptr;
  impl.Log("Web view stopped");
}

}  // namespace web
