// A web view on a temporary database for the browser test: the report
// fixture's calls plus calls of every day of this month so far, an admin and
// a viewer. Prints "PORT <n>" and serves until standard input closes.
#include <unistd.h>

#include <iostream>
#include <string>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "tests/db/TempDatabase.h"
#include "tests/reports/CallsFixture.h"
#include "web/WebAccounts.h"
#include "web/WebServer.h"

int main(int argc, char** argv) {
  dbtest::TTempDatabase temp;
  {
    // The connection is scoped to this block, so it is closed before the server opens its own.
    db::TDatabase database = temp.Connect();
    reportstest::FillFixture(database);
    db::TTransaction tr(database, db::kReadCommitted);
    db::TStatement insert(tr,
                          "insert into CALL (DATETIME, DURATION, TEL_NUMBER, RAW_CHARGE, VAT, EXT_CODE, PIN_CODE, "
                          "CALL_TYPE) values (:DATETIME, :DURATION, :TEL, :RAW, :VAT, :EXT, :PIN, :TYPE)");
    // Today has its time of day dropped, and first is the first of the same month; the loop covers
    // each day from first through today inclusive.
    const common::TDateTime today = common::DateOf(common::Now());
    const common::TDateTimeParts parts = common::DecodeDateTime(today);
    const common::TDateTime first = *common::EncodeDate(parts.year, parts.month, 1);
    const char* exts[] = {"100", "101", "102", "103", "105", "106"};
    const char* types[] = {"L", "N", "I"};
    int n = 0;
    for (common::TDateTime day = first; day <= today; day += 1) {
      // The day's count cycles by day index modulo 5: index 0 gives 6, index 4 gives 18, and index
      // 5 gives 6 again.
      const int count = 6 + static_cast<int>(day - first) % 5 * 3;
      for (int i = 0; i < count; ++i, ++n) {
        // n runs across all days, so calls spread over hours 8 to 17. For n = 1: hour 15, minute
        // 13, duration 57.
        const int hour = 8 + (n * 7) % 10, minute = (n * 13) % 60;
        const int duration = 20 + (n * 37) % 900;
        // DATETIME is a day count with the time as a fraction of 86400 seconds.
        insert.Set("DATETIME", day + (hour * 3600 + minute * 60) / 86400.0).Set("DURATION", duration);
        // The modulo binds before the addition, so n = 1 gives "02007919".
        insert.Set("TEL", "0" + std::to_string(2000000 + n * 7919 % 900000));
        insert.Set("RAW", duration * 0.004).Set("VAT", duration * 0.0008);
        insert.Set("EXT", exts[n % 6]);
        // Every fourth call carries PIN code 9001; the rest have NULL.
        if (n % 4 == 0) insert.Set("PIN", "9001"); else insert.SetNull("PIN");
        insert.Set("TYPE", types[n % 3]);
        insert.Execute();
      }
    }
    tr.Commit();
    web::TWebAccounts accounts(database, 1000);
    accounts.Add("admin", web::TRole::kAdmin, {}, "admin-pass");
    accounts.Add("anna", web::TRole::kViewer, {"A"}, "anna-pass");
  }
  // The log folder must exist before Start.
  std::filesystem::create_directories(temp.Folder() / "logs");
  web::TWebServerSetup setup;
  // Port 0 lets the system choose a free port, which is printed once the server has started.
  setup.settings.port = 0;
  setup.settings.address = "127.0.0.1";
  setup.database = temp.Params();
  setup.home = temp.Folder();
  setup.logs = temp.Folder() / "logs";
  // An optional first argument names the translations folder.
  if (argc > 1) setup.translations = argv[1];
  web::TWebServer server(setup);
  std::string error;
  if (!server.Start(error)) {
    std::cerr << error << "\n";
    return 1;
  }
  // endl flushes, so a reader waiting on the pipe sees the port at once.
  std::cout << "PORT " << server.Port() << std::endl;
  char buffer[256];
  // Returns on end of input or a read error; either one stops the server.
  while (::read(0, buffer, sizeof buffer) > 0) {
  }
  server.Stop();
  return 0;
}
