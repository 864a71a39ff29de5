// The web view and its JSON API over loopback HTTPS on a real database: the
// answers compared with dialtrove-tool report on the same database, logins,
// lock-out, tokens, the group restriction and bad parameters.
#include <gtest/gtest.h>

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>

#include "reports/Formats.h"
#include "tests/db/TempDatabase.h"
#include "tests/reports/CallsFixture.h"
#include "tests/tool/RunTool.h"
#include "web/WebAccounts.h"
#include "web/WebPages.h"
#include "web/WebServer.h"

namespace {

using reportstest::FixtureCalls;
using reportstest::TFixtureCall;

// A single day, used wherever the web answers are compared with the tool's report over the same
// period.
constexpr const char* kFrom = "2026-03-02 00:00:00";
constexpr const char* kTo = "2026-03-03 00:00:00";

// RFC 4180 records.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  // A record is emitted only at a CRLF outside quotes, so trailing text with no CRLF is not
  // returned. For example, a,"b""c" followed by CRLF gives one record {"a", "b\"c"}.
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // text[i++] appends the first of two doubled quotes and skips the second.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') fields.back() += text[i++];
      else if (c == '"') quoted = false;
      else fields.back() += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      records.push_back(fields);
      fields.assign(1, "");
      ++i;
    } else {
      fields.back() += c;
    }
  }
  return records;
}

// A JSON value as the tool's CSV writes it: null empty, numbers shortest.
std::string CsvForm(const QJsonValue& value) {
  if (value.isNull()) return "";
  // Numbers go through the same FormatDecimal as the tool, so totals and charges match the CSV
  // text exactly.
  if (value.isDouble()) return reports::FormatDecimal(value.toDouble());
  return value.toString().toStdString();
}

struct TAnswer {
  int status = 0;
  std::string body;
  httplib::Headers headers;
};

class WebServerTest : public ::testing::Test {
 protected:
  // Accounts and tokens are made directly in the database, and the connection is closed before the
  // server starts. The server listens on a port the system chooses, with four threads and the
  // built translations.
  void SetUp() override {
    db::TDatabase database = temp_.Connect();
    reportstest::FillFixture(database);
    web::TWebAccounts accounts(database, 1000);
    accounts.Add("admin", web::TRole::kAdmin, {}, "admin-pass");
    accounts.Add("anna", web::TRole::kViewer, {"A"}, "anna-pass");
    accounts.Add("quinn", web::TRole::kViewer, {"Grp'Q"}, "quinn-pass");
    adminToken_ = accounts.NewToken("admin");
    annaToken_ = accounts.NewToken("anna");
    database.Close();
    std::filesystem::create_directories(temp_.Folder() / "logs");
    web::TWebServerSetup setup;
    setup.settings.port = 0;
    setup.settings.address = "127.0.0.1";
    setup.settings.threads = 4;
    setup.database = temp_.Params();
    setup.home = temp_.Folder();
    setup.logs = temp_.Folder() / "logs";
    setup.translations = DT_QM_DIR;
    server_ = std::make_unique<web::TWebServer>(setup);
    std::string error;
    ASSERT_TRUE(server_->Start(error)) << error;
  }
  // Stops the server before the temporary database and folder are removed.
  void TearDown() override { server_.reset(); }

  // A fresh client per request. It verifies the server against the certificate the server wrote
  // into the test folder.
  std::unique_ptr<httplib::SSLClient> Client() {
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", server_->Port());
    // The self-signed certificate made at the first start names 127.0.0.1.
    client->set_ca_cert_path((temp_.Folder() / "web-cert.pem").c_str());
    client->enable_server_certificate_verification(true);
    client->set_read_timeout(60);
    return client;
  }
  TAnswer Get(const std::string& path, const std::string& token = "", const std::string& cookie = "",
              const std::string& language = "") {
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    if (!cookie.empty()) headers.emplace("Cookie", cookie);
    if (!language.empty()) headers.emplace("Accept-Language", language);
    // Headers are added only when non-empty, so an empty token, cookie or language sends nothing.
    auto result = Client()->Get(path.c_str(), headers);
    // On a transport failure the status is -1 and the body holds the error text.
    if (!result) return {-1, httplib::to_string(result.error()), {}};
    return {result->status, result->body, result->headers};
  }
  TAnswer PostForm(const std::string& path, const httplib::Params& form, const std::string& cookie = "") {
    httplib::Headers headers;
    if (!cookie.empty()) headers.emplace("Cookie", cookie);
    auto result = Client()->Post(path.c_str(), headers, form);
    if (!result) return {-1, httplib::to_string(result.error()), {}};
    return {result->status, result->body, result->headers};
  }
  // The session cookie of a good login ("name=value").
  std::string Login(const std::string& name, const std::string& password) {
    const TAnswer answer = PostForm("/login", {{"name", name}, {"password", password}});
    EXPECT_EQ(answer.status, 303) << answer.body;
    const auto cookie = answer.headers.find("Set-Cookie");
    if (cookie == answer.headers.end()) return {};
    // Keeps only the part before the first ';'. For example, "dialtrove_session=abc; Secure" gives
    // "dialtrove_session=abc".
    return cookie->second.substr(0, cookie->second.find(';'));
  }
  QJsonDocument Json(const TAnswer& answer) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(answer.body));
  }
  // Prepends "report --db <path>"; no standard input is given.
  tooltest::TRun Tool(std::vector<std::string> args) {
    args.insert(args.begin(), {"report", "--db", temp_.Path()});
    return tooltest::RunProgram(DT_TOOL, args, temp_.Folder());
  }
  std::string WebLog() { return tooltest::ReadFile(temp_.Folder() / "logs" / "web.log"); }

  dbtest::TTempDatabase temp_;
  std::unique_ptr<web::TWebServer> server_;
  std::string adminToken_, annaToken_;
};

std::string Q(const std::string& text) { return web::UrlEncode(text); }

// Without a token or cookie, API paths, including unknown ones, get 401 with a JSON error, while
// pages redirect to /login. A made-up token or session value is refused the same way.
TEST_F(WebServerTest, EveryCallNeedsALogin) {
  for (const char* path : {"/api/totals?by=extension", "/api/calls", "/api/nothing"}) {
    const TAnswer answer = Get(path);
    EXPECT_EQ(answer.status, 401) << path;
    EXPECT_EQ(Json(answer)["error"].toString(), "login required") << path;
  }
  EXPECT_EQ(Get("/api/calls", std::string(64, 'a')).status, 401);
  EXPECT_EQ(Get("/api/calls", "", "dialtrove_session=" + std::string(64, '0')).status, 401);
  for (const char* path : {"/", "/report", "/report.csv", "/directory"}) {
    const TAnswer answer = Get(path);
    EXPECT_EQ(answer.status, 303) << path;
    EXPECT_EQ(answer.headers.find("Location")->second, "/login") << path;
  }
  // The refused bearer token is logged with the client's address.
  EXPECT_NE(WebLog().find("Refused API token from 127.0.0.1"), std::string::npos);
}

TEST_F(WebServerTest, TotalsEqualTheToolsReport) {
  struct TCase {
    std::string by, column;
    std::vector<std::string> nameGroup;  // the tool's columns of name and group
  };
  const std::vector<TCase> cases = {{"extension", "EXT_CODE", {"EXT_NAME", "EXT_GROUP"}},
                                    {"group", "EXT_GROUP", {}},
                                    {"pin", "PIN_CODE", {"PIN_NAME", "PIN_GROUP"}},
                                    {"type", "CALL_TYPE", {}}};
  // For each grouping, the tool's CSV totals and the JSON rows must agree row by row, in the same
  // order.
  for (const TCase& c : cases) {
    const auto tool = Tool({"--from", kFrom, "--to", kTo, "--totals", c.column, "--format", "csv"});
    ASSERT_EQ(tool.status, 0) << tool.err;
    const auto records = ParseCsv(tool.out);
    // At least the header and two data records, so the comparison covers more than one key.
    ASSERT_GE(records.size(), 3u) << c.by;
    // Position of a column in the CSV header record.
    auto index = [&](const std::string& name) {
      return std::find(records[0].begin(), records[0].end(), name) - records[0].begin();
    };
    const TAnswer answer =
        Get("/api/totals?from=" + Q(kFrom) + "&to=" + Q(kTo) + "&by=" + c.by, adminToken_);
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_NE(answer.headers.find("Content-Type")->second.find("application/json"), std::string::npos);
    const QJsonArray rows = Json(answer).array();
    // One JSON row per CSV data record, because the header is record 0.
    ASSERT_EQ(static_cast<std::size_t>(rows.size()), records.size() - 1) << c.by;
    for (std::size_t r = 1; r < records.size(); ++r) {
      const QJsonObject row = rows[static_cast<int>(r - 1)].toObject();
      EXPECT_EQ(CsvForm(row["key"]), records[r][index(c.column)]) << c.by << " row " << r;
      EXPECT_TRUE(row["count"].isDouble());
      EXPECT_EQ(CsvForm(row["count"]), records[r][index("TOTAL_COUNT")]) << c.by;
      EXPECT_EQ(CsvForm(row["duration"]), records[r][index("TOTAL_DURATION")]) << c.by;
      EXPECT_EQ(CsvForm(row["charge"]), records[r][index("TOTAL_CHARGE")]) << c.by;
      // Only the extension and PIN totals carry a name and a group.
      if (c.nameGroup.empty()) {
        EXPECT_FALSE(row.contains("name"));
        EXPECT_FALSE(row.contains("group"));
      } else {
        EXPECT_EQ(CsvForm(row["name"]), records[r][index(c.nameGroup[0])]) << c.by;
        EXPECT_EQ(CsvForm(row["group"]), records[r][index(c.nameGroup[1])]) << c.by;
      }
    }
  }
}

// Each filter parameter, with quotes, "%" and commas in values: the calls are
// those of the tool's details report with the same filters.
TEST_F(WebServerTest, CallsFollowEveryParameterAsTheToolDoes) {
  struct TCase {
    std::string query;
    std::vector<std::string> tool;
  };
  // Each web query is paired with the tool arguments that should select the same calls. A
  // date-only to is given a time so that both sides agree on the end of the period. "%" is a
  // wildcard in phone, "null" selects calls without a code, and a quoted list item "a,b" is one
  // value.
  const std::vector<TCase> cases = {
      {"", {}},
      {"from=" + Q(kFrom) + "&to=" + Q(kTo), {"--from", kFrom, "--to", kTo}},
      {"from=2026-03-02&to=2026-03-02%2010:00:20", {"--from", "2026-03-02 00:00:00", "--to", "2026-03-02 10:00:20"}},
      {"ext=100", {"--ext", "100"}},
      {"ext=" + Q("105,106,null"), {"--ext", "105,106,null"}},
      {"pin=" + Q("9'1"), {"--pin", "9'1"}},
      {"pin=null", {"--pin", "null"}},
      {"phone=" + Q("O'Hara%"), {"--phone", "O'Hara%"}},
      {"phone=" + Q("12%"), {"--phone", "12%"}},
      {"phone=012", {"--phone", "012"}},
      {"type=" + Q("\"a,b\",I"), {"--type", "\"a,b\",I"}},
      {"ext=105&pin=9002&phone=04", {"--ext", "105", "--pin", "9002", "--phone", "04"}},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> args = c.tool;
    args.insert(args.end(), {"--format", "csv"});
    const auto tool = Tool(args);
    ASSERT_EQ(tool.status, 0) << tool.err;
    const auto records = ParseCsv(tool.out);
    auto index = [&](const std::string& name) {
      return std::find(records[0].begin(), records[0].end(), name) - records[0].begin();
    };
    const TAnswer answer = Get("/api/calls?" + c.query, adminToken_);
    ASSERT_EQ(answer.status, 200) << c.query << " " << answer.body;
    const QJsonObject object = Json(answer).object();
    // total counts every matching call, and with the default limit all of them are returned here.
    EXPECT_EQ(object["total"].toInt(), static_cast<int>(records.size()) - 1) << c.query;
    const QJsonArray calls = object["calls"].toArray();
    ASSERT_EQ(static_cast<std::size_t>(calls.size()), records.size() - 1) << c.query;
    // The JSON field name for each CSV column of the details report.
    const std::vector<std::pair<const char*, const char*>> fields = {
        {"datetime", "DATETIME"}, {"duration", "DURATION"}, {"phone", "TEL_NUMBER"}, {"ext", "EXT_CODE"},
        {"pin", "PIN_CODE"},      {"charge", "CHARGE"},     {"type", "CALL_TYPE"}};
    for (std::size_t r = 1; r < records.size(); ++r) {
      const QJsonObject call = calls[static_cast<int>(r - 1)].toObject();
      for (const auto& [json, column] : fields) {
        EXPECT_EQ(CsvForm(call[json]), records[r][index(column)]) << c.query << " row " << r << " " << json;
      }
    }
  }
  // At least one case selects something and one nothing: the table means something.
  const TAnswer percent = Get("/api/calls?phone=" + Q("12%"), adminToken_);
  EXPECT_EQ(Json(percent)["total"].toInt(), 1);  // "12%3", not "1299"
}

TEST_F(WebServerTest, LimitAndOffsetPageTheCalls) {
  const QJsonObject all = Json(Get("/api/calls?limit=1000", adminToken_)).object();
  const int total = all["total"].toInt();
  ASSERT_EQ(total, static_cast<int>(FixtureCalls().size()));
  const QJsonArray every = all["calls"].toArray();
  QJsonArray joined;
  // Offsets run until they pass total + 5. With total 23 they are 0, 5, 10, 15, 20 and 25, so one
  // page starts past the end and must add nothing.
  for (int offset = 0; offset < total + 5; offset += 5) {
    const QJsonObject page =
        Json(Get("/api/calls?limit=5&offset=" + std::to_string(offset), adminToken_)).object();
    EXPECT_EQ(page["total"].toInt(), total);
    EXPECT_LE(page["calls"].toArray().size(), 5);
    for (const auto& call : page["calls"].toArray()) joined.append(call);
  }
  // Pages joined in order must equal the single large answer, with nothing lost or repeated.
  EXPECT_EQ(joined, every);
  EXPECT_EQ(Json(Get("/api/calls", adminToken_))["calls"].toArray().size(), total);  // default 100
}

TEST_F(WebServerTest, BadParametersAre400WithWhatIsWrong) {
  // Each path is paired with the start of the expected error message, which names the parameter.
  // Duplicates, parameters that do not belong to the call, and out-of-range values are all 400.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/api/calls?from=2026-13-01", "from: "},
      {"/api/calls?to=yesterday", "to: "},
      {"/api/calls?ext=999", "ext: unknown code: 999"},
      {"/api/calls?pin=" + Q("9'2"), "pin: unknown code: 9'2"},
      {"/api/calls?limit=0", "limit: "},
      {"/api/calls?limit=1001", "limit: "},
      {"/api/calls?limit=5x", "limit: "},
      {"/api/calls?offset=-1", "offset: "},
      {"/api/calls?ext=100&ext=101", "ext: given more than once"},
      {"/api/calls?by=extension", "by: not a parameter of this call"},
      {"/api/totals?by=day", "by: expected extension, group, pin or type"},
      {"/api/totals", "by: expected extension, group, pin or type"},
      {"/api/totals?by=pin&limit=3", "limit: not a parameter of this call"},
      {"/api/totals?by=pin&from=" + Q("2026-03-02 25:00:00"), "from: "},
  };
  for (const auto& [path, what] : cases) {
    const TAnswer answer = Get(path, adminToken_);
    EXPECT_EQ(answer.status, 400) << path;
    const std::string error = Json(answer)["error"].toString().toStdString();
    // Prefix test, since the rest of the message may vary.
    EXPECT_EQ(error.rfind(what, 0), 0u) << path << ": " << error;
  }
}

TEST_F(WebServerTest, AViewerSeesOnlyItsGroupsEverywhere) {
  // anna's group A: extensions 100 and 103, PIN code 9001.
  auto visible = [](const TFixtureCall& c, const std::set<std::string>& exts, const std::set<std::string>& pins) {
    // A call is visible when its extension or its PIN code is in the viewer's groups; either may
    // be absent.
    return (c.ext && exts.count(*c.ext)) || (c.pin && pins.count(*c.pin));
  };
  int expected = 0;
  for (const TFixtureCall& c : FixtureCalls()) expected += visible(c, {"100", "103"}, {"9001"});
  // Guards against a vacuous match in which both sides are zero.
  ASSERT_GT(expected, 0);
  QJsonObject calls = Json(Get("/api/calls", annaToken_)).object();
  EXPECT_EQ(calls["total"].toInt(), expected);
  EXPECT_EQ(calls["calls"].toArray().size(), expected);
  // Asking outside the groups gives only what the groups allow: 101's call
  // with PIN code 9001, nothing of 105.
  EXPECT_EQ(Json(Get("/api/calls?ext=101", annaToken_))["total"].toInt(), 1);
  EXPECT_EQ(Json(Get("/api/calls?ext=105", annaToken_))["total"].toInt(), 0);
  int totalCount = 0;
  // Totals by extension add up to the same visible calls.
  for (const auto& row : Json(Get("/api/totals?by=extension", annaToken_)).array()) {
    totalCount += row.toObject()["count"].toInt();
  }
  EXPECT_EQ(totalCount, expected);
  // A group name with a quote, through a session this time.
  const std::string cookie = Login("quinn", "quinn-pass");
  int quinn = 0;
  // Group "Grp'Q" grants only PIN code "9'1" and no extension.
  for (const TFixtureCall& c : FixtureCalls()) quinn += visible(c, {}, {"9'1"});
  EXPECT_EQ(Json(Get("/api/calls", "", cookie))["total"].toInt(), quinn);
  // The pages and the download too.
  const TAnswer csv = Get("/report.csv", "", cookie);
  ASSERT_EQ(csv.status, 200);
  // Plus one record for the header.
  EXPECT_EQ(ParseCsv(csv.body).size(), static_cast<std::size_t>(quinn) + 1);
  const TAnswer directory = Get("/directory", "", cookie);
  // The apostrophe arrives HTML-escaped. The directory shows only entries of quinn's groups, so
  // "Anna" must not appear.
  EXPECT_NE(directory.body.find("O&#39;Neil"), std::string::npos);
  EXPECT_EQ(directory.body.find("Anna"), std::string::npos);
  // The admin sees every call.
  EXPECT_EQ(Json(Get("/api/calls", adminToken_))["total"].toInt(), static_cast<int>(FixtureCalls().size()));
}

TEST_F(WebServerTest, SessionsLogInAndOut) {
  const TAnswer login = PostForm("/login", {{"name", "admin"}, {"password", "admin-pass"}});
  ASSERT_EQ(login.status, 303);
  const std::string setCookie = login.headers.find("Set-Cookie")->second;
  // Each attribute is looked for with its leading "; ".
  for (const char* attribute : {"; Secure", "; HttpOnly", "; SameSite=Strict", "; Path=/"}) {
    EXPECT_NE(setCookie.find(attribute), std::string::npos) << setCookie;
  }
  const std::string cookie = setCookie.substr(0, setCookie.find(';'));
  const TAnswer dashboard = Get("/", "", cookie);
  ASSERT_EQ(dashboard.status, 200);
  EXPECT_NE(dashboard.body.find("id=\"charts\""), std::string::npos);
  EXPECT_EQ(Get("/api/calls", "", cookie).status, 200);
  // Logging out ends the session on the server, so the same cookie is then refused by both the API
  // and the pages.
  EXPECT_EQ(PostForm("/logout", {}, cookie).status, 303);
  EXPECT_EQ(Get("/api/calls", "", cookie).status, 401);
  EXPECT_EQ(Get("/", "", cookie).status, 303);
  const std::string log = WebLog();
  EXPECT_NE(log.find("Login: \"admin\" (admin) from 127.0.0.1"), std::string::npos) << log;
  EXPECT_NE(log.find("Logout: \"admin\" from 127.0.0.1"), std::string::npos) << log;
}

TEST_F(WebServerTest, TenFailedLoginsLockTheName) {
  for (int i = 0; i < 10; ++i) {
    // Each wrong password is 401 until the lock-out takes hold.
    EXPECT_EQ(PostForm("/login", {{"name", "anna"}, {"password", "guess" + std::to_string(i)}}).status, 401);
  }
  // The right password no longer opens it, for ten minutes.
  const TAnswer locked = PostForm("/login", {{"name", "anna"}, {"password", "anna-pass"}});
  // 429 even for the right password, and no session cookie is set.
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(locked.headers.count("Set-Cookie"), 0u);
  const std::string log = WebLog();
  EXPECT_NE(log.find("Login failed: \"anna\" from 127.0.0.1 (now locked out for ten minutes)"), std::string::npos);
  EXPECT_NE(log.find("Login refused (locked out): \"anna\" from 127.0.0.1"), std::string::npos);
  // The token still works: the lock-out is of password tries.
  EXPECT_EQ(Get("/api/calls", annaToken_).status, 200);
}

TEST_F(WebServerTest, CsvDownloadIsTheToolsCsv) {
  const std::string cookie = Login("admin", "admin-pass");
  // The session download takes the same filters as the tool.
  const TAnswer csv = Get("/report.csv?from=" + Q(kFrom) + "&to=" + Q(kTo) + "&phone=" + Q("O'Hara%"), "", cookie);
  ASSERT_EQ(csv.status, 200);
  EXPECT_NE(csv.headers.find("Content-Disposition")->second.find("attachment"), std::string::npos);
  const auto tool = Tool({"--from", kFrom, "--to", kTo, "--phone", "O'Hara%", "--format", "csv"});
  ASSERT_EQ(tool.status, 0);
  // Byte-for-byte equal to the tool's CSV, with one data record plus the header.
  EXPECT_EQ(csv.body, tool.out);
  EXPECT_EQ(ParseCsv(csv.body).size(), 2u);
}

TEST_F(WebServerTest, ReportPageShowsTotalsAndPagesInTheBrowsersLanguage) {
  const std::string cookie = Login("admin", "admin-pass");
  const TAnswer page = Get("/report?from=" + Q(kFrom) + "&to=" + Q(kTo) + "&by=pin", "", cookie);
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("id=\"totalCount\">11<"), std::string::npos);  // c10 ends the next day
  EXPECT_NE(page.body.find("O&#39;Hara%1"), std::string::npos);
  const TAnswer bad = Get("/report?from=nonsense", "", cookie);
  EXPECT_EQ(bad.status, 400);
  EXPECT_NE(bad.body.find("from: expected yyyy-mm-dd hh:nn:ss"), std::string::npos);
  // Bulgarian from the browser's language, then English chosen in the session.
  const TAnswer bulgarian = Get("/directory", "", cookie, "bg-BG,bg;q=0.9,en;q=0.5");
  EXPECT_EQ(bulgarian.body.find(">Directory<"), std::string::npos);
  EXPECT_NE(bulgarian.body.find("lang=\"bg\""), std::string::npos);
  // The language chosen in the session overrides the browser's "bg" on later pages.
  EXPECT_EQ(Get("/language?to=en", "", cookie).status, 303);
  EXPECT_NE(Get("/directory", "", cookie, "bg").body.find(">Directory<"), std::string::npos);
}

TEST_F(WebServerTest, TheCertificateAndKeyAreMadeOnceAndKeptPrivate) {
  const auto cert = temp_.Folder() / "web-cert.pem", key = temp_.Folder() / "web-key.pem";
  for (const auto& file : {cert, key}) {
    ASSERT_TRUE(std::filesystem::exists(file));
    // Both files must be readable and writable by the owner only.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  const std::string before = tooltest::ReadFile(cert);
  // The first server stops before a second one starts on the same folder. Its setup has no
  // translations, and the certificate must be reused, not remade.
  server_.reset();
  web::TWebServerSetup setup;
  setup.settings.port = 0;
  setup.settings.address = "127.0.0.1";
  setup.database = temp_.Params();
  setup.home = temp_.Folder();
  setup.logs = temp_.Folder() / "logs";
  server_ = std::make_unique<web::TWebServer>(setup);
  std::string error;
  ASSERT_TRUE(server_->Start(error)) << error;
  EXPECT_EQ(tooltest::ReadFile(cert), before);
  EXPECT_EQ(Get("/api/calls", adminToken_).status, 200);
  // Plain HTTP gets no answer.
  httplib::Client plain("127.0.0.1", server_->Port());
  // A plain HTTP request to the TLS port gets no usable answer within five seconds.
  plain.set_read_timeout(5);
  EXPECT_FALSE(plain.Get("/api/calls"));
}

TEST_F(WebServerTest, HostsOutsideAllowedHostsAreRefused) {
  server_.reset();
  web::TWebServerSetup setup;
  setup.settings.port = 0;
  setup.settings.address = "127.0.0.1";
  setup.settings.allowedHosts = "192.0.2.0/24";
  setup.database = temp_.Params();
  setup.home = temp_.Folder();
  setup.logs = temp_.Folder() / "logs";
  server_ = std::make_unique<web::TWebServer>(setup);
  std::string error;
  ASSERT_TRUE(server_->Start(error)) << error;
  EXPECT_EQ(Get("/api/calls", adminToken_).status, 403);
  EXPECT_EQ(PostForm("/login", {{"name", "admin"}, {"password", "admin-pass"}}).status, 403);
}

}  // namespace
