// The report's texts that come from the logic without windows (column
// captions, "Sum by" items, the overlap search's column names, the totals
// line) in the interface language. The logic keeps English; the window
// translates at display. Printouts and exports stay as the logic writes them,
// so a file from the window equals the one from dialtrove-tool.
#pragma once

#include <QString>
#include <string_view>

namespace reports::ui {

// The text in the interface language (context "ReportTexts"); a text not
// in the table comes back unchanged.
QString ReportText(std::string_view english);
// "Totals: 3;  1h,2m;  ..." with its leading word translated.
QString TotalsLine(const std::string& totalsText);

}  // namespace reports::ui
