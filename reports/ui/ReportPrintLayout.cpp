/*
 * Turns a report layout into painted pages. Paginate must run before PageCount or PaintPage. It
 * splits the page width among the columns, then walks the bands from top to bottom, giving each a
 * y offset and starting a new page when the next band would reach the page-number strip. Each new
 * page repeats the title, the latest column heading and the open group headings. PaintPage draws
 * the stored placements, Print does both for a paged device, ReportPdf runs Print into an
 * in-memory PDF writer, and WriteReportPdf saves the result to a file.
 */
#include "reports/ui/ReportPrintLayout.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <memory>

#include "reports/Formats.h"

namespace reports {

std::string TPrintOptions::SaveState() const {
  // Writes eleven items in a fixed order; LoadState reads the same positions and skips positions 3
  // and 4.
  return JoinCommaText({customTitle.toStdString(), BoolNumber(firstPageTitle), BoolNumber(pageNumbers), "204", "0",
                        font.family().toStdString(), std::to_string(font.pointSize()), BoolNumber(font.bold()),
                        BoolNumber(font.italic()), BoolNumber(font.underline()), BoolNumber(font.strikeOut())});
}

void TPrintOptions::LoadState(std::string_view state) {
  *this = TPrintOptions{};
  const std::vector<std::string> items = SplitCommaText(state);
  if (items.size() <= 10) return;
  customTitle = QString::fromStdString(items[0]);
  firstPageTitle = ParseBool(items[1]).value_or(false);
  // An unparsable flag falls back to the default of TPrintOptions, and an empty family keeps the
  // default font family.
  pageNumbers = ParseBool(items[2]).value_or(true);
  if (!items[5].empty()) font.setFamily(QString::fromStdString(items[5]));
  // The point size is clamped to 4..72, and an unparsable size gives 10. Example: 200 becomes 72.
  font.setPointSize(static_cast<int>(std::clamp<long long>(ParseInteger(items[6]).value_or(10), 4, 72)));
  font.setBold(ParseBool(items[7]).value_or(false));
  font.setItalic(ParseBool(items[8]).value_or(false));
  font.setUnderline(ParseBool(items[9]).value_or(false));
  font.setStrikeOut(ParseBool(items[10]).value_or(false));
}

TReportPrintLayout::TReportPrintLayout(TReportLayout layout, TPrintOptions options)
    : layout_(std::move(layout)), options_(std::move(options)) {}

// A zero or negative base size counts as 10. Column headings are 2 points larger and bold, and the
// totals 3 larger and bold. Group bands grow with how far out they are: a base of 10 with three
// group levels gives 13 points at level 0 and 11 at level 2.
QFont TReportPrintLayout::FontFor(const TBand& band) const {
  QFont font = options_.font;
  const int size = font.pointSize() > 0 ? font.pointSize() : 10;
  switch (band.kind) {
    case TBand::kColumnHeader: font.setPointSize(size + 2); font.setBold(true); break;
    case TBand::kGroupHeader:
    case TBand::kGroupFooter: font.setPointSize(size + (layout_.groupLevels - band.level)); break;
    case TBand::kSummary: font.setPointSize(size + 3); font.setBold(true); break;
    case TBand::kDetail: break;
  }
  return font;
}

double TReportPrintLayout::Height(const QFont& font, int lines) const {
  // Point sizes to device pixels at the device's resolution.
  return lines * font.pointSizeF() * dpi_ / 72.0 * 1.45;
}

void TReportPrintLayout::Paginate(QSizeF pageSize, double dpi) {
  // Replaces any earlier pagination; the page size and dpi are kept for painting, so painting must
  // use the same device.
  page_ = pageSize;
  dpi_ = dpi;
  pages_.clear();
  // Columns share the width in proportion to their display widths.
  columnX_.clear();
  double sum = 0;
  // Every column counts as at least 1, so zero or negative widths still get space. Example: widths
  // 10 and 30 on a 4000-pixel page give left edges 0 and 1000 and a right edge of 4000.
  for (const TColumnInfo& column : layout_.columns) sum += std::max(column.width, 1);
  double x = 0;
  for (const TColumnInfo& column : layout_.columns) {
    columnX_.push_back(x);
    x += page_.width() * std::max(column.width, 1) / std::max(sum, 1.0);
  }
  columnX_.push_back(page_.width());

  QFont titleFont = options_.font;
  titleFont.setPointSize(titleFont.pointSize() + 4);
  // The title block holds one title-font line per header line plus a small pad; with no header
  // lines there is no title.
  const double titleHeight = layout_.headerLines.empty() ? 0 : Height(titleFont, static_cast<int>(layout_.headerLines.size())) + dpi_ / 20;
  // A 10-point strip stays free at the bottom for the page numbers.
  const double footer = options_.pageNumbers ? Height(QFont(options_.font.family(), 10)) : 0;
  const double bottom = page_.height() - footer;

  // For each group level, the index of the band whose heading is still open, or -1; later pages
  // repeat these headings.
  std::vector<int> openGroups(static_cast<std::size_t>(layout_.groupLevels), -1);
  int columnHeader = -1;
  std::vector<TPlaced> current;
  double y = 0;
  // The title goes on the first page, and on later pages too unless firstPageTitle is set. Later
  // pages then repeat the latest column heading, followed by the open group headings from the
  // outermost level in.
  auto startPage = [&](bool first) {
    current.clear();
    y = 0;
    if (titleHeight > 0 && (first || !options_.firstPageTitle)) {
      current.push_back({kTitle, -1, y, titleHeight});
      y += titleHeight + dpi_ / 30;
    }
    if (!first && columnHeader >= 0) {
      const double h = Height(FontFor(layout_.bands[static_cast<std::size_t>(columnHeader)]));
      current.push_back({kBand, columnHeader, y, h});
      y += h;
    }
    if (!first) {
      for (int band : openGroups) {
        if (band < 0) continue;
        const double h = Height(FontFor(layout_.bands[static_cast<std::size_t>(band)]));
        current.push_back({kBand, band, y, h});
        y += h;
      }
    }
  };
  startPage(true);
  for (std::size_t i = 0; i < layout_.bands.size(); ++i) {
    const TBand& band = layout_.bands[i];
    // Group footers get a small gap below them.
    const double h = Height(FontFor(band)) + (band.kind == TBand::kGroupFooter ? dpi_ / 30 : 0);
    // A heading never stands alone at the foot of a page.
    const double need = band.kind == TBand::kGroupHeader ? h * 2.5 : h;
    // A band that would cross the bottom starts a new page, unless nothing has been placed on the
    // current one yet.
    if (y + need > bottom && !current.empty()) {
      pages_.push_back(current);
      startPage(false);
    }
    // Heading state is updated after the page break, so a heading that itself starts a page is
    // placed there once and not also repeated.
    if (band.kind == TBand::kColumnHeader) columnHeader = static_cast<int>(i);
    if (band.kind == TBand::kGroupHeader) {
      // Opening a heading marks every inner level as closed; a footer closes its own level.
      openGroups[static_cast<std::size_t>(band.level)] = static_cast<int>(i);
      for (std::size_t l = static_cast<std::size_t>(band.level) + 1; l < openGroups.size(); ++l) openGroups[l] = -1;
    }
    if (band.kind == TBand::kGroupFooter) openGroups[static_cast<std::size_t>(band.level)] = -1;
    current.push_back({kBand, static_cast<int>(i), y, h});
    y += h;
  }
  // The last page is always stored, so a layout without bands still gives one page.
  pages_.push_back(current);
}

// Group bands are shaded darker the further out they are: with three levels, level 0 gets grey
// 255-51 = 204.
void TReportPrintLayout::PaintBand(QPainter& painter, const TBand& band, double y, double height) const {
  const QFont font = FontFor(band);
  painter.setFont(font);
  const double pad = dpi_ / 40;
  const QRectF rect(0, y, page_.width(), height);
  if (band.kind == TBand::kGroupHeader || band.kind == TBand::kGroupFooter) {
    const int darker = (layout_.groupLevels - band.level) * 0x11;
    painter.fillRect(rect, QColor(255 - darker, 255 - darker, 255 - darker));
  }
  QPen pen(Qt::black);
  pen.setWidthF(dpi_ / 150);
  painter.setPen(pen);
  // Detail lines draw only side borders, so consecutive details read as one block; other bands are
  // boxed.
  if (band.kind == TBand::kDetail) {
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.drawLine(rect.topRight(), rect.bottomRight());
  } else {
    painter.drawRect(rect);
  }
  if (band.kind == TBand::kDetail || band.kind == TBand::kColumnHeader) {
    // Cells beyond the computed columns are not drawn. Detail cells of non-text columns align
    // right.
    for (std::size_t c = 0; c < band.cells.size() && c + 1 < columnX_.size(); ++c) {
      const QRectF cell(columnX_[c] + pad, y, columnX_[c + 1] - columnX_[c] - 2 * pad, height);
      const bool numeric = band.kind == TBand::kDetail && layout_.columns[c].kind != TColumnKind::kText;
      QString text = QString::fromStdString(band.cells[c]);
      QFont cellFont = font;
      if (band.kind == TBand::kColumnHeader) {
        // A heading wider than its column gets a smaller font before it is cut.
        const double wide = QFontMetricsF(font, painter.device()).horizontalAdvance(text);
        if (wide > cell.width() && wide > 0) {
          // Example: a heading 300 pixels wide in a 200-pixel cell at 12 points shrinks to
          // 12*200/300*0.93 = 7.44 points, never below 45% of the size; text that is still too
          // wide is elided.
          cellFont.setPointSizeF(std::max(font.pointSizeF() * cell.width() / wide * 0.93, font.pointSizeF() * 0.45));
        }
      }
      painter.setFont(cellFont);
      text = QFontMetricsF(cellFont, painter.device()).elidedText(text, Qt::ElideRight, cell.width());
      painter.drawText(cell, Qt::AlignVCenter | (numeric ? Qt::AlignRight : Qt::AlignLeft), text);
      // The band font is restored after each cell, so a shrunk heading does not carry into the
      // next cell.
      painter.setFont(font);
      // Separators go only between cells; the band's own border gives the outer edges.
      if (c + 1 < band.cells.size()) painter.drawLine(QPointF(columnX_[c + 1], y), QPointF(columnX_[c + 1], y + height));
    }
    return;
  }
  // Group headings, footers and the totals line show their first cell across the whole width,
  // headings on the left and the others on the right.
  const QRectF inner = rect.adjusted(pad, 0, -pad, 0);
  const QString text = band.cells.empty() ? QString() : QString::fromStdString(band.cells[0]);
  const int align = band.kind == TBand::kGroupHeader ? Qt::AlignLeft : Qt::AlignRight;
  painter.drawText(inner, Qt::AlignVCenter | align, text);
}

void TReportPrintLayout::PaintPage(QPainter& painter, int page) const {
  // A page out of range paints nothing. The painter state is saved and restored around the page.
  if (page < 0 || page >= PageCount()) return;
  painter.save();
  for (const TPlaced& placed : pages_[static_cast<std::size_t>(page)]) {
    if (placed.part == kTitle) {
      QFont titleFont = options_.font;
      titleFont.setPointSize(titleFont.pointSize() + 4);
      painter.setFont(titleFont);
      painter.setPen(Qt::black);
      painter.drawRect(QRectF(0, placed.y, page_.width(), placed.height));
      // Each header line is centred in its own row of the title block, below a small top pad.
      const double line = Height(titleFont);
      for (std::size_t k = 0; k < layout_.headerLines.size(); ++k) {
        painter.drawText(QRectF(0, placed.y + dpi_ / 40 + k * line, page_.width(), line), Qt::AlignCenter,
                         QString::fromStdString(layout_.headerLines[k]));
      }
      continue;
    }
    PaintBand(painter, layout_.bands[static_cast<std::size_t>(placed.band)], placed.y, placed.height);
  }
  // Page numbers count from 1, in a 10-point font, in the strip Paginate kept free at the bottom.
  if (options_.pageNumbers) {
    QFont font(options_.font.family(), 10);
    painter.setFont(font);
    painter.drawText(QRectF(0, page_.height() - Height(font), page_.width(), Height(font)), Qt::AlignCenter,
                     QString::number(page + 1));
  }
  painter.restore();
}

// Paginates from the device's own printable area and vertical dpi, and starts a new device page
// between pages but not before the first.
void TReportPrintLayout::Print(QPagedPaintDevice& device) {
  const double dpi = device.logicalDpiY();
  const QRectF area = device.pageLayout().paintRectPixels(static_cast<int>(dpi));
  Paginate(area.size(), dpi);
  QPainter painter(&device);
  for (int page = 0; page < PageCount(); ++page) {
    if (page > 0) device.newPage();
    PaintPage(painter, page);
  }
}

QByteArray ReportPdf(const TReportLayout& layout, const TPrintOptions& options,
                     QPageLayout::Orientation orientation) {
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) return {};
    QPdfWriter writer(&buffer);
    writer.setResolution(1200);
    writer.setCreator("Dialtrove");
    // The document title is the first header line, or empty when there is none.
    writer.setTitle(QString::fromStdString(layout.headerLines.empty() ? std::string() : layout.headerLines.front()));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), orientation, QMarginsF(10, 10, 10, 10),
                                     QPageLayout::Millimeter));
    TReportPrintLayout print(layout, options);
    print.Print(writer);
  }
  return bytes;
}

bool WriteReportPdf(const std::string& path, const TReportLayout& layout, const TPrintOptions& options,
                    QPageLayout::Orientation orientation) {
  // An empty PDF counts as failure, and success needs every byte written and flushed.
  const QByteArray bytes = ReportPdf(layout, options, orientation);
  if (bytes.isEmpty()) return false;
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return file.write(bytes) == bytes.size() && file.flush();
}

}  // namespace reports
