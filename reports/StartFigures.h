// The figures of the main window's start page: today's and this month's
// calls, their duration and charge, the extensions that spent most this
// month, the time of the last call, and today's traffic by hour for its
// chart. Read in one read-committed transaction on the caller's connection.
//
// Failures: database errors throw db::TDbError. Not thread-safe: one
// connection, one caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "db/Database.h"
#include "reports/Traffic.h"

namespace reports {

struct TPeriodFigures {
  std::int64_t calls = 0;
  std::int64_t duration = 0;  // seconds
  double charge = 0;          // with VAT; unpriced calls add nothing
  std::int64_t unpriced = 0;  // calls without a price
};

struct TExtensionFigures {
  std::string code;
  std::string name;  // empty when the extension has none
  std::int64_t calls = 0;
  std::int64_t duration = 0;
  double charge = 0;
};

inline constexpr int kStartTopExtensions = 5;

struct TStartFigures {
  TPeriodFigures today;
  TPeriodFigures month;
  // This month's extensions by charge, then duration, then code; at most
  // kStartTopExtensions.
  std::vector<TExtensionFigures> top;
  std::optional<common::TDateTime> lastCall;  // the latest end of a stored call
  TTrafficResult traffic;  // today by hour
};

// now: the moment the figures are for; "today" and "this month" are its
// calendar day and month, by the end of the call as every report counts.
TStartFigures ReadStartFigures(db::TDatabase& database, common::TDateTime now);

}  // namespace reports
