// A small directory and a day of calls that show what each filter does:
// quotes, commas and "%" in texts, null columns, a call that starts the day
// before, overlapping calls of one PIN code.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "db/Database.h"
#include "tests/db/TempDatabase.h"

namespace reportstest {

// One fixture call; unset optionals are stored as nulls.
struct TFixtureCall {
  const char* label;
  int hour, minute, second;  // end, on the fixture day (hour 24+ the next day)
  std::optional<int> duration;
  std::optional<std::string> tel;
  std::optional<double> raw, vat;
  std::optional<std::string> ext, pin;
  std::optional<int> pulses, circuit, trunk;
  std::optional<std::string> type;

  double End() const;
  // A missing duration counts as 0, so start equals end; c7 ends at 00:30 after 3600 s and so
  // starts at 23:30 the day before.
  double Start() const { return End() - duration.value_or(0) / 86400.0; }
  // Null unless both parts are set; c1 gives 1.0 + 0.2 = 1.2.
  std::optional<double> Charge() const {
    if (!raw || !vat) return std::nullopt;
    return *raw + *vat;
  }
};

inline double Day() { return *common::EncodeDate(2026, 3, 2); }
// Seconds since midnight over 86400 give the day fraction; c10 at hour 25 ends one hour into the
// next day.
inline double TFixtureCall::End() const { return Day() + (hour * 3600 + minute * 60 + second) / 86400.0; }

inline const std::vector<TFixtureCall>& FixtureCalls() {
  using S = std::string;
  // Built once on first use and shared by every caller.
  static const std::vector<TFixtureCall> calls = {
      {"c1", 8, 0, 0, 60, S("0123"), 1.0, 0.2, S("100"), {}, 2, 1, 10, S("L")},
      {"c2", 8, 0, 30, 120, S("0124"), 2.0, 0.4, S("101"), S("9001"), 4, 2, 10, S("N")},
      {"c3", 8, 5, 0, 600, S("0200"), 5.0, 1.0, S("102"), S("9001"), 10, 3, 20, S("I")},
      {"c4", 10, 0, 0, 30, S("O'Hara%1"), 0.5, 0.1, S("105"), S("9002"), 1, 1, 20, S("L")},
      {"c5", 11, 0, 0, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}},
      {"c6", 12, 0, 0, 420, S("0125"), 3.0, 0.6, S("103"), S("9002"), 7, 2, 10, S("a,b")},
      {"c7", 0, 30, 0, 3600, S("0300"), 4.0, 0.8, S("106"), S("9'1"), 12, 4, 30, S("N")},
      {"c8", 13, 0, 0, 90, S("12%3"), 0.2, 0.04, S("106"), S("9'1"), 1, 4, 30, S("I")},
      {"c9", 14, 0, 0, 45, S("1299"), 0.3, 0.06, S("100"), {}, 1, 1, 10, S("L")},
      {"c10", 25, 0, 0, 10, S("0123"), 0.1, 0.02, S("100"), {}, 1, 1, 10, S("L")},
      {"c11", 10, 0, 20, 40, S("0400"), 0.4, 0.08, S("105"), S("9002"), 2, 1, 20, S("L")},
      {"c12", 10, 1, 0, 10, S("0401"), 0.1, 0.02, S("103"), S("9002"), 1, 2, 10, S("L")},
  };
  return calls;
}

// All groups, directory entries and calls go in under one transaction committed at the end.
inline void FillFixture(db::TDatabase& database) {
  db::TTransaction tr(database, db::kReadCommitted);
  // "Grp'Q" carries a quote into group names.
  for (const char* group : {"A", "B", "Grp'Q"}) {
    db::TStatement(tr, "insert into GROUPS (NAME) values (:N)").Set("N", group).Execute();
  }
  struct TEntry {
    const char *code, *name, *group;
  };
  // Extension 105's name carries a comma and double quotes; 104 is absent.
  for (const TEntry& e : {TEntry{"100", "Anna", "A"}, TEntry{"101", "Bob", "B"}, TEntry{"102", "Cid", "B"},
                          TEntry{"103", "Dan", "A"}, TEntry{"105", "Eve, \"E\"", "B"}, TEntry{"106", "Fay", "B"}}) {
    db::TStatement s(tr,
                     "insert into EXTENSION (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, "
                     "LAST_RESET) values (:C, :N, :G, 0, 0, 7, 0)");
    s.Set("C", e.code).Set("N", e.name).Set("G", e.group).Execute();
  }
  // The PIN codes used by the calls; "9'1" carries a quote. c1, c9 and c10 have no PIN code.
  for (const TEntry& e : {TEntry{"9001", "Pat", "A"}, TEntry{"9002", "Quinn", "B"}, TEntry{"9'1", "O'Neil", "Grp'Q"}}) {
    db::TStatement s(tr,
                     "insert into PIN_CODE (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, "
                     "LAST_RESET) values (:C, :N, :G, 0, 0, 7, 0)");
    s.Set("C", e.code).Set("N", e.name).Set("G", e.group).Execute();
  }
  // Prepared once and bound again for each call; a null optional is bound as null.
  db::TStatement insert(tr,
                        "insert into CALL (DATETIME, DURATION, TEL_NUMBER, RAW_CHARGE, VAT, EXT_CODE, PIN_CODE, "
                        "PULSES, CIRCUIT, TRUNK, CALL_TYPE) values (:DATETIME, :DURATION, :TEL_NUMBER, "
                        ":RAW_CHARGE, :VAT, :EXT_CODE, :PIN_CODE, :PULSES, :CIRCUIT, :TRUNK, :CALL_TYPE)");
  for (const TFixtureCall& c : FixtureCalls()) {
    insert.Set("DATETIME", c.End()).Set("DURATION", c.duration).Set("TEL_NUMBER", c.tel);
    insert.Set("RAW_CHARGE", c.raw).Set("VAT", c.vat).Set("EXT_CODE", c.ext).Set("PIN_CODE", c.pin);
    insert.Set("PULSES", c.pulses).Set("CIRCUIT", c.circuit).Set("TRUNK", c.trunk).Set("CALL_TYPE", c.type);
    insert.Execute();
  }
  tr.Commit();
}

}  // namespace reportstest
