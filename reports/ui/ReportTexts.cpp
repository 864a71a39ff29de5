/*
 * Translates the report texts the logic produces in English, under the context "ReportTexts", at
 * display time. ReportText looks up any one text. TotalsLine splits a totals line so that only its
 * leading "Totals:" and trailing "pls." are translated, while the figures between them pass
 * through unchanged. The kTexts table only feeds lupdate; at run time the lookup goes by the
 * English text itself.
 */
#include "reports/ui/ReportTexts.h"

#include <QCoreApplication>
#include <string>

namespace reports::ui {

namespace {

// Only for lupdate: the texts the logic hands to the window.
[[maybe_unused]] constexpr const char* kTexts[] = {
    // Column captions.
    QT_TRANSLATE_NOOP("ReportTexts", "End date/time"),
    QT_TRANSLATE_NOOP("ReportTexts", "Duration"),
    QT_TRANSLATE_NOOP("ReportTexts", "Start date/time"),
    QT_TRANSLATE_NOOP("ReportTexts", "Phone number"),
    QT_TRANSLATE_NOOP("ReportTexts", "Raw charge"),
    QT_TRANSLATE_NOOP("ReportTexts", "VAT"),
    QT_TRANSLATE_NOOP("ReportTexts", "Charge"),
    QT_TRANSLATE_NOOP("ReportTexts", "Ext."),
    QT_TRANSLATE_NOOP("ReportTexts", "Ext. name"),
    QT_TRANSLATE_NOOP("ReportTexts", "Ext. group"),
    QT_TRANSLATE_NOOP("ReportTexts", "Pin"),
    QT_TRANSLATE_NOOP("ReportTexts", "Pin owner"),
    QT_TRANSLATE_NOOP("ReportTexts", "Pin group"),
    QT_TRANSLATE_NOOP("ReportTexts", "Pulses"),
    QT_TRANSLATE_NOOP("ReportTexts", "Crt."),
    QT_TRANSLATE_NOOP("ReportTexts", "Trk."),
    QT_TRANSLATE_NOOP("ReportTexts", "Type"),
    QT_TRANSLATE_NOOP("ReportTexts", "Count"),
    QT_TRANSLATE_NOOP("ReportTexts", "Total duration"),
    QT_TRANSLATE_NOOP("ReportTexts", "Total raw charge"),
    QT_TRANSLATE_NOOP("ReportTexts", "Total VAT"),
    QT_TRANSLATE_NOOP("ReportTexts", "Total charge"),
    QT_TRANSLATE_NOOP("ReportTexts", "Total pulses"),
    // The traffic report's columns.
    QT_TRANSLATE_NOOP("ReportTexts", "Period"),
    QT_TRANSLATE_NOOP("ReportTexts", "Calls"),
    QT_TRANSLATE_NOOP("ReportTexts", "Erlang"),
    QT_TRANSLATE_NOOP("ReportTexts", "Peak"),
    // "Sum by" items.
    QT_TRANSLATE_NOOP("ReportTexts", "Phone Number"),
    QT_TRANSLATE_NOOP("ReportTexts", "Extension"),
    QT_TRANSLATE_NOOP("ReportTexts", "Ext. Group"),
    QT_TRANSLATE_NOOP("ReportTexts", "Pin Code"),
    QT_TRANSLATE_NOOP("ReportTexts", "Pin Group"),
    QT_TRANSLATE_NOOP("ReportTexts", "Circuit"),
    QT_TRANSLATE_NOOP("ReportTexts", "Trunk"),
    QT_TRANSLATE_NOOP("ReportTexts", "Call Type"),
    // The overlap search's columns ("Pin", "Ext." and "Phone number" above).
    QT_TRANSLATE_NOOP("ReportTexts", "-"),
    // The totals line.
    QT_TRANSLATE_NOOP("ReportTexts", "Totals:"),
    QT_TRANSLATE_NOOP("ReportTexts", "pls."),
};

}  // namespace

QString ReportText(std::string_view english) {
  // translate takes a NUL-terminated char pointer, and a string_view need not end in one, so the
  // text is copied first.
  const std::string text(english);
  return QCoreApplication::translate("ReportTexts", text.c_str());
}

QString TotalsLine(const std::string& totalsText) {
  constexpr std::string_view kWord = "Totals:";
  constexpr std::string_view kPulses = "pls.";
  std::string text = totalsText;
  QString tail;
  // The trailing unit is cut off and translated on its own; a line shorter than the unit is left
  // whole. For "Totals: 3;  1h,2m;  12 pls." text becomes "Totals: 3;  1h,2m;  12 " and tail
  // becomes the translated "pls.".
  if (text.size() >= kPulses.size() && text.compare(text.size() - kPulses.size(), kPulses.size(), kPulses) == 0) {
    text.resize(text.size() - kPulses.size());
    tail = ReportText(kPulses);
  }
  // A line without the leading word comes back untranslated, with the unit, if there was one,
  // still translated at its end.
  if (text.compare(0, kWord.size(), kWord) != 0) return QString::fromStdString(text) + tail;
  // The word is replaced by its translation and the remainder keeps its own spacing, e.g. " 3;
  // 1h,2m;  12 " between the translated word and the translated unit.
  return ReportText(kWord) + QString::fromStdString(text.substr(kWord.size())) + tail;
}

}  // namespace reports::ui
