/*
 * Opens a modal print preview for a report layout. The dialog asks for pages through
 * paintRequested whenever it redraws or prints, and one layout object paginates for whatever
 * printer it is handed.
 */
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <memory>

#include "reports/ui/ReportPrintLayout.h"

namespace reports {

void ShowPrintPreview(QWidget* parent, const TReportLayout& layout, const TPrintOptions& options,
                      QPageLayout::Orientation orientation) {
  // The lambda holds its own copy of the shared pointer, so every repaint reuses this one layout.
  auto print = std::make_shared<TReportPrintLayout>(layout, options);
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageOrientation(orientation);
  QPrintPreviewDialog dialog(&printer, parent);
  dialog.setObjectName("PrintPreview");
  dialog.setWindowTitle(QString::fromStdString(
      "Dialtrove: " + (layout.headerLines.empty() ? std::string() : layout.headerLines.front())));
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                   [print](QPrinter* target) { print->Print(*target); });
  dialog.exec();
}

}  // namespace reports
