// The web view under load while calls arrive: the installed program runs
// headless with its TCP receiver and the web view; a PBX on loopback sends
// calls at a steady rate while clients read the dashboard, the report pages
// and the API at once over HTTPS. Prints the pages' times and whether the
// capture kept up: how long the PBX's sends were held back, and whether every
// call sent is stored.
//
// usage: WebLoadBench [--clients=50] [--rate=200] [--seconds=60] [--calls=100000]
// (--calls: calls of the month stored before the start, for the reports to read)
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "calls/CallString.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "db/Database.h"
#include "tests/support/InstalledProgram.h"
#include "web/WebAccounts.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Returns the integer after "--name=", from the first argument that matches. For "--rate=200" the
// value starts at name.size() + 3 = 7, past the two dashes, the name and the equals sign. A value
// that is not a number makes std::stoi throw.
int Option(int argc, char** argv, const std::string& name, int fallback) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--" + name + "=", 0) == 0) return std::stoi(arg.substr(name.size() + 3));
  }
  return fallback;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct TTimes {
  std::vector<double> ms;
  int failed = 0;
};

// Takes the times by value, so sorting leaves the shared map as it was. Each percentile is the
// sample at index q × count, capped at the last: with 200 samples, p95 is index 190. With no
// samples every figure prints as 0.
void Print(const std::string& name, TTimes times) {
  std::sort(times.ms.begin(), times.ms.end());
  auto at = [&](double q) {
    return times.ms.empty() ? 0.0 : times.ms[std::min(times.ms.size() - 1, static_cast<std::size_t>(q * times.ms.size()))];
  };
  std::printf("%-34s %6zu requests  %3d failed  p50 %7.1f ms  p95 %7.1f ms  p99 %7.1f ms  max %7.1f ms\n",
              name.c_str(), times.ms.size(), times.failed, at(0.5), at(0.95), at(0.99),
              times.ms.empty() ? 0.0 : times.ms.back());
}

}  // namespace

int main(int argc, char** argv) {
  const int clients = Option(argc, argv, "clients", 50);
  const int rate = Option(argc, argv, "rate", 200);
  const int seconds = Option(argc, argv, "seconds", 60);
  const int prefill = Option(argc, argv, "calls", 100000);

  // mkdtemp rewrites the XXXXXX in place, which is why the pattern is a writable array.
  char pattern[] = "/tmp/dialtrove-webload-XXXXXX";
  const fs::path home = ::mkdtemp(pattern);
  std::string output;
  if (testsupport::InstallProgram(home, &output) != 0) {
    std::cerr << output;
    return 1;
  }
  const fs::path database = home / "data" / "DIALTROVE.FDB.NEW";
  const int pbxPort = testsupport::FreePort(), webPort = testsupport::FreePort();
  // Each setting is written through the installed tool into the database file before the program
  // starts. A failure prints the tool's output and ends the whole run.
  auto setting = [&](const std::string& section, const std::string& key, const std::string& value) {
    std::string out;
    if (testsupport::RunInstalledTool(home, {"setting", "--db", database.string(), section, key, value}, &out) != 0) {
      std::cerr << out;
      std::exit(1);
    }
  };
  // The program is the listening side on pbxPort, so the benchmark later connects to it as the
  // PBX.
  setting("Receiver", "socket_active", "1");
  setting("Receiver", "app_is_server", "1");
  setting("Receiver", "socket_info", "127.0.0.1:" + std::to_string(pbxPort));
  setting("Web", "enabled", "1");
  setting("Web", "address", "127.0.0.1");
  setting("Web", "port", std::to_string(webPort));

  // The month so far, for the reports to read.
  const common::TDateTime now = common::Now();
  const common::TDateTimeParts today = common::DecodeDateTime(now);
  const common::TDateTime monthStart = *common::EncodeDate(today.year, today.month, 1);
  std::string token;
  {
    const auto start = Clock::now();
    // Filled directly, before the program starts, in one transaction: 200 extensions with codes
    // 200 to 399, then the prefilled calls, which cycle through the same codes.
    db::TDatabase db({database.string(), "DIALTROVE", ""});
    db::TTransaction tr(db, db::kReadCommitted);
    db::ExecuteImmediate(tr, "insert into GROUPS (NAME) values ('Sales')");
    db::TStatement ext(tr,
                       "insert into EXTENSION (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, "
                       "LAST_RESET) values (:C, :N, 'Sales', 0, 0, 30, 0)");
    for (int i = 0; i < 200; ++i) ext.Set("C", std::to_string(200 + i)).Set("N", "Person " + std::to_string(i)).Execute();
    db::TStatement insert(tr,
                          "insert into CALL (DATETIME, DURATION, TEL_NUMBER, RAW_CHARGE, VAT, EXT_CODE, CALL_TYPE) "
                          "values (:D, :U, :T, :R, :V, :E, '1')");
    // Spreads the prefilled calls evenly from the month's start to an hour before now; times are
    // in days, so 1.0 / 24 is an hour. The final count looks back only half an hour, so once the
    // month is more than an hour old it sees only calls sent during the run.
    const double span = std::max(now - monthStart - 1.0 / 24, 0.01);
    for (int i = 0; i < prefill; ++i) {
      // Durations run from 10 to 1209 seconds, and charge and VAT grow with them.
      const int duration = 10 + (i * 37) % 1200;
      insert.Set("D", monthStart + span * i / prefill).Set("U", duration);
      insert.Set("T", "08" + std::to_string(10000000 + (i * 7919) % 9000000));
      insert.Set("R", duration * 0.004).Set("V", duration * 0.0008).Set("E", std::to_string(200 + i % 200));
      insert.Execute();
    }
    tr.Commit();
    web::TWebAccounts accounts(db);
    accounts.Add("manager", web::TRole::kAdmin, {}, "load-pass");
    token = accounts.NewToken("manager");
    db.Close();
    std::printf("stored %d calls of this month before the start in %.1f s\n", prefill, Ms(Clock::now() - start) / 1000);
  }

  const pid_t pid = testsupport::StartHeadless(home);
  // Waits up to two minutes for the receiver to listen. The socket kept here is the PBX link for
  // the rest of the run.
  const int pbx = testsupport::ConnectWithin(pbxPort, std::chrono::seconds(120));
  if (pbx < 0) {
    std::cerr << "the program did not listen for the PBX\n" << testsupport::ReadFile(home / "stderr.txt");
    testsupport::KillProgram(pid);
    return 1;
  }
  auto client = [&] {
    // Each client carries the bearer token of the account added above. A slow page counts as a
    // long time rather than a failure unless it passes the two-minute read timeout.
    auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", webPort);
    c->enable_server_certificate_verification(false);  // its own self-signed certificate
    c->set_read_timeout(120);
    c->set_connection_timeout(30);
    c->set_bearer_token_auth(token.c_str());
    return c;
  };
  // The web view starts after the database is open.
  if (!testsupport::WaitUntil([&] { return static_cast<bool>(client()->Get("/api/calls?limit=1")); },
                              std::chrono::seconds(120))) {
    std::cerr << "the web view did not answer\n" << testsupport::ReadFile(home / "stderr.txt");
    testsupport::KillProgram(pid);
    return 1;
  }
  // A browser-like session for the pages.
  std::string cookie;
  {
    // Logs in through the form and keeps the name=value part of Set-Cookie, before the first ';'.
    // If no cookie comes back, the pages are still requested, with an empty Cookie header.
    auto c = client();
    auto login = c->Post("/login", httplib::Params{{"name", "manager"}, {"password", "load-pass"}});
    if (login && login->has_header("Set-Cookie")) {
      const std::string set = login->get_header_value("Set-Cookie");
      cookie = set.substr(0, set.find(';'));
    }
  }

  // The PBX: `rate` calls a second in slices of 50 ms, dated now.
  calls::TCallString schema;
  schema.LoadSchema(calls::kDefaultCallStringSchema);
  std::atomic<bool> sending{true};
  std::atomic<int> sent{0};
  double longestSendMs = 0;
  std::size_t bytesSent = 0;
  std::thread pbxThread([&] {
    // Twenty slices a second. --rate=200 gives 10 calls a slice, 12000 in 60 s. Rates round down
    // to a multiple of 20, and any rate below 40 still sends one call a slice, which is 20 a
    // second.
    const int perSlice = std::max(1, rate / 20);
    const auto begin = Clock::now();
    for (int slice = 0; slice < seconds * 20; ++slice) {
      std::string chunk;
      for (int i = 0; i < perSlice; ++i) {
        calls::TCallData call;
        // Numbering from the running total gives each call of the run its own phone number, while
        // the extension cycles over the 200 prefilled codes.
        const int n = sent + i;
        call.DateTime = common::Now();
        call.Duration = 6 + (n * 31) % 600;
        call.Phone = "09" + std::to_string(10000000 + n);
        call.Extension = std::to_string(200 + n % 200);
        call.CallType = "1";
        chunk += schema.Render(call);
      }
      const auto before = Clock::now();
      // send may take only part of the chunk, so it is repeated from the offset until everything
      // is written. MSG_NOSIGNAL makes a closed connection return an error instead of raising a
      // signal, and any error ends the chunk.
      for (std::size_t off = 0; off < chunk.size();) {
        const ssize_t n = ::send(pbx, chunk.data() + off, chunk.size() - off, MSG_NOSIGNAL);
        if (n <= 0) break;
        off += static_cast<std::size_t>(n);
      }
      // How long a send blocks shows how long the receiver held the PBX back. longestSendMs and
      // bytesSent are written only by this thread and read after the join.
      longestSendMs = std::max(longestSendMs, Ms(Clock::now() - before));
      bytesSent += chunk.size();
      sent += perSlice;
      // Waking at fixed times counted from the start keeps the rate steady: after a late slice,
      // the next one starts at once instead of shifting every later slice.
      std::this_thread::sleep_until(begin + std::chrono::milliseconds(50 * (slice + 1)));
    }
    sending = false;
  });

  // The readers: each takes the pages in turn.
  const std::string month = "from=" + httplib::detail::encode_query_param(common::FormatDateTime(monthStart));
  const std::vector<std::pair<std::string, std::string>> pages = {
      {"dashboard /", "/"},
      {"report page /report (month)", "/report?" + month},
      {"report page 40 (offset 2000)", "/report?" + month + "&offset=2000"},
      {"API /api/totals?by=extension", "/api/totals?by=extension&" + month},
      {"API /api/calls?limit=100", "/api/calls?limit=100&" + month},
  };
  std::mutex timesMutex;  // guards times: every reader adds to it
  std::map<std::string, TTimes> times;
  std::vector<std::thread> readers;
  for (int r = 0; r < clients; ++r) {
    // Reader r starts at page r modulo the page count, so the clients are spread over the pages
    // from their first request. Each reader stops once the PBX thread clears sending.
    readers.emplace_back([&, r] {
      auto c = client();
      httplib::Headers headers{{"Cookie", cookie}};
      for (std::size_t i = static_cast<std::size_t>(r); sending; ++i) {
        const auto& [name, path] = pages[i % pages.size()];
        const auto before = Clock::now();
        auto result = c->Get(path.c_str(), headers);
        const double ms = Ms(Clock::now() - before);
        std::lock_guard lock(timesMutex);
        // A missing response or any status other than 200 counts as failed; only successes add a
        // time.
        if (result && result->status == 200) times[name].ms.push_back(ms); else ++times[name].failed;
      }
    });
  }
  pbxThread.join();
  for (std::thread& reader : readers) reader.join();

  // Every call sent must reach the database.
  const auto sentDone = Clock::now();
  int stored = 0;
  // Polls for up to two minutes the count of calls since half an hour before the run's start. The
  // count is read as the integer after the first ':' in the response body.
  testsupport::WaitUntil([&] {
    auto result = client()->Get(("/api/calls?limit=1&from=" +
                                 httplib::detail::encode_query_param(common::FormatDateTime(now - 1.0 / 48)))
                                    .c_str());
    if (!result || result->status != 200) return false;
    stored = std::atoi(result->body.c_str() + result->body.find(':') + 1);
    return stored >= sent;
  }, std::chrono::seconds(120));
  // Measured from the end of sending until the count caught up or the wait gave up.
  const double drainMs = Ms(Clock::now() - sentDone);

  std::printf("\n%d clients reading while the PBX sent %d calls/s for %d s over TCP\n", clients, rate, seconds);
  for (const auto& [name, path] : pages) Print(name, times[name]);
  std::printf("\ncalls sent %d (%zu bytes), stored %d: %s\n", sent.load(), bytesSent, stored,
              stored == sent ? "none lost" : "CALLS MISSING");
  std::printf("longest send held back by the receiver: %.1f ms\n", longestSendMs);
  std::printf("all calls stored %.0f ms after the last was sent\n", drainMs);

  ::close(pbx);
  const int status = testsupport::StopProgram(pid, std::chrono::seconds(120));
  std::printf("program stopped with status %d\n", status);
  const std::string log = testsupport::ReadFile(home / "logs" / "errors.log");
  if (!log.empty()) std::printf("errors.log:\n%s\n", log.c_str());
  fs::remove_all(home);
  // The exit status is 0 only when the stored count equals the number of calls sent.
  return stored == sent ? 0 : 1;
}
