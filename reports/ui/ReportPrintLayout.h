// Paints a report layout onto pages: the title block, column headings on
// every page, group headings (repeated on a new page) and footers in darker
// bands for outer groups, detail lines in columns sized by their display
// widths, the totals line and page numbers. One class serves the printer,
// the print preview, PDF files and images.
//
// The layout and the PDF need Qt GUI only (fonts and a painter), not the
// widgets: the tool and the scheduled reports make PDFs without a display,
// on any thread, once a QGuiApplication exists.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QPageLayout>
#include <QSizeF>
#include <QString>
#include <vector>

#include "reports/ReportLayout.h"

class QPagedPaintDevice;
class QPainter;
class QWidget;

namespace reports {

// "Printing options": saved as a comma text of eleven items.
struct TPrintOptions {
  QString customTitle;
  bool firstPageTitle = false;
  bool pageNumbers = true;
  QFont font{"Arial", 10};
  std::string SaveState() const;
  void LoadState(std::string_view state);
};

class TReportPrintLayout {
 public:
  TReportPrintLayout(TReportLayout layout, TPrintOptions options);

  // Lays the bands out on pages of the given size (device pixels at dpi).
  void Paginate(QSizeF pageSize, double dpi);
  int PageCount() const { return static_cast<int>(pages_.size()); }
  // Paints one page (0-based) with the painter's origin at the printable area.
  void PaintPage(QPainter& painter, int page) const;
  // Paginates for the printer (or PDF writer) and paints every page.
  void Print(QPagedPaintDevice& device);

 private:
  enum TPart { kTitle, kBand };
  struct TPlaced {
    TPart part;
    int band;  // index into layout_.bands; for kBand
    double y, height;
  };
  QFont FontFor(const TBand& band) const;
  double Height(const QFont& font, int lines = 1) const;
  void PaintBand(QPainter& painter, const TBand& band, double y, double height) const;

  TReportLayout layout_;
  TPrintOptions options_;
  QSizeF page_;
  double dpi_ = 96;
  std::vector<std::vector<TPlaced>> pages_;
  std::vector<double> columnX_;  // left edges, plus the right edge
};

// The PDF of a layout: A4 with margins of 10 mm, at 1200 dpi. The window's
// "Export to PDF...", dialtrove-tool and the scheduled reports all make their
// pages here. Empty when the pages could not be made.
QByteArray ReportPdf(const TReportLayout& layout, const TPrintOptions& options,
                     QPageLayout::Orientation orientation = QPageLayout::Landscape);
// ReportPdf written to a file; false when it could not be made or written.
bool WriteReportPdf(const std::string& path, const TReportLayout& layout, const TPrintOptions& options,
                    QPageLayout::Orientation orientation = QPageLayout::Landscape);

// The print preview of a layout (a widget: in the windows layer,
// ReportPrintPreview.cpp), from which the user prints; titled with the
// program's name and the first header line. Modal.
void ShowPrintPreview(QWidget* parent, const TReportLayout& layout, const TPrintOptions& options,
                      QPageLayout::Orientation orientation);

}  // namespace reports
