// Laying out the month's page with QPainter: one code for the printer and the PDF file.
#include "journal/TakingsReport.h"

#include <algorithm>

#include <QBuffer>
#include <QGraphicsView>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace journal {

namespace {

QFont pageFont(double pixels, bool bold = false) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setStyleHint(QFont::SansSerif);
  // Qt refuses a pixel size below one, so a very small row still gets a font.
  f.setPixelSize(std::max(1, int(pixels)));
  f.setBold(bold);
  return f;
}

// The columns' share of the width: the date, the takings, then the counts alike.
std::vector<double> columnShares(int columns) {
  std::vector<double> shares{0.14, 0.18};
  // Six columns give 0.14, 0.18 and four times 0.17, together 1. The second resize cuts the list
  // back when there are fewer than two columns.
  shares.resize(size_t(std::max(columns, 2)), columns > 2 ? 0.68 / (columns - 2) : 0);
  shares.resize(size_t(columns));
  return shares;
}

}  // namespace

bool paintReportPage(QPaintDevice& device, const ReportPage& page, QGraphicsView* chart) {
  QPainter p;
  if (!p.begin(&device)) return false;
  // Device pixels in a millimetre: at 300 dots per inch about 11.8. Every size below is a multiple
  // of it, so the layout keeps its measure on a device of any resolution.
  const double mm = device.logicalDpiY() / 25.4;
  const double width = device.width(), height = device.height();
  double y = 0;

  p.setFont(pageFont(6 * mm, true));
  p.drawText(QRectF(0, y, width, 8 * mm), Qt::AlignLeft | Qt::AlignVCenter, page.title);
  y += 10 * mm;
  p.setFont(pageFont(3.6 * mm));
  for (const QString& line : page.summary) {
    p.drawText(QRectF(0, y, width, 5 * mm), Qt::AlignLeft | Qt::AlignVCenter, line);
    y += 5 * mm;
  }
  y += 2 * mm;

  // A viewport of no width would make the division below one by zero. The chart takes the full
  // width, and its height follows from the proportions on the screen.
  if (chart && chart->viewport()->width() > 0) {
    QRect source = chart->viewport()->rect();
    double chartHeight = width * source.height() / source.width();
    chart->render(&p, QRectF(0, y, width, chartHeight), source, Qt::IgnoreAspectRatio);
    y += chartHeight + 3 * mm;
  }

  // The table: a two-line heading, then the rows as high as the room left allows.
  const int columns = int(page.headings.size());
  const std::vector<double> shares = columnShares(columns);
  // Two rows' height goes to the heading and 0.2 is slack. With 136.8 mm left and 32 rows the
  // height is 136.8 / 34.2 = 4 mm; with more room it stops at 5 mm.
  const double rowHeight = std::min(5.0 * mm, (height - y) / (double(page.rows.size()) + 2.2));
  const double pad = 1.5 * mm;
  // The left edge is the sum of the shares before the column; the padding comes off both sides, so
  // neighbouring figures do not touch.
  auto cellRect = [&](int col, double top, double h) {
    double left = 0;
    for (int c = 0; c < col; ++c) left += shares[size_t(c)] * width;
    return QRectF(left + pad, top, shares[size_t(col)] * width - 2 * pad, h);
  };
  p.setFont(pageFont(rowHeight * 0.5, true));
  for (int c = 0; c < columns; ++c)
    p.drawText(cellRect(c, y, 2 * rowHeight), Qt::AlignCenter | Qt::TextWordWrap, page.headings[c]);
  y += 2 * rowHeight;
  p.setPen(QPen(Qt::black, 0.25 * mm));
  p.drawLine(QPointF(0, y), QPointF(width, y));
  for (int r = 0; r < page.rows.size(); ++r) {
    // The last row is taken for the totals whatever it holds, so the caller must put them there.
    const bool totals = r + 1 == page.rows.size();
    if (totals) {
      p.drawLine(QPointF(0, y), QPointF(width, y));
    } else if (r % 2 == 1) {
      p.fillRect(QRectF(0, y, width, rowHeight), QColor(238, 238, 238));
    }
    p.setFont(pageFont(rowHeight * 0.62, totals));
    const QStringList& cells = page.rows[r];
    for (int c = 0; c < columns && c < cells.size(); ++c)
      p.drawText(cellRect(c, y, rowHeight), Qt::AlignVCenter | (c == 0 ? Qt::AlignLeft : Qt::AlignRight), cells[c]);
    y += rowHeight;
  }
  return p.end();
}

QByteArray reportPdf(const ReportPage& page, QGraphicsView* chart) {
  QBuffer buffer;
  // The buffer is declared before the writer and so outlives it; the inner block ends the writer
  // before the bytes are read.
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
    writer.setResolution(300);
    writer.setTitle(page.title);
    writer.setCreator(QStringLiteral("Видеопрокат"));
    if (!paintReportPage(writer, page, chart)) return {};
  }
  return buffer.data();
}

}  // namespace journal
