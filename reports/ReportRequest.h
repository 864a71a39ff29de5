// Report choices given as texts (command-line options, web query
// parameters) turned into the report window's filters, one way for every
// caller: dialtrove-tool report, the web view and its JSON API.
//
// Plain logic. Failures: a text that does not fit throws TBadParameter with
// the parameter's name and what is wrong with it.
#pragma once

#include <string>

#include "common/DateTime.h"
#include "reports/ReportSetup.h"

namespace reports {

struct TBadParameter {
  std::string name;    // as the caller knows it: "--ext", "ext"
  std::string reason;  // "unknown code: 7" ...
};

// yyyy-mm-dd hh:nn:ss (or yyyy-mm-dd for midnight).
common::TDateTime DateTimeParameter(const std::string& name, const std::string& text);
// A comma text of codes of the loaded directory; "null" selects calls without one.
void SetCodesParameter(TExtsCodesSelect& filter, const std::string& name, const std::string& list);
// One number prefix: quotes, "%" and commas are characters of the prefix.
void SetPrefixParameter(TListChoice& filter, const std::string& name, const std::string& prefix);
// A comma text of values (whole numbers in an integer list).
void SetListParameter(TListChoice& filter, const std::string& name, const std::string& list);
// MIN:MAX with either side empty; durations also as 1h,2m,5s.
void SetRangeParameter(TQuantityDoubleLimit& filter, const std::string& name, const std::string& text,
                       bool timeSpan);

}  // namespace reports
