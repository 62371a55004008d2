// The month's takings on one page, for the printer and for a PDF file (A4): the title, the
// totals and comparisons, the day chart as the window draws it, and the table with its totals.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QGraphicsView;
class QPaintDevice;

namespace journal {

struct ReportPage {
  QString title;            // "Выручка: декабрь 2026"
  QStringList summary;      // the lines under the title
  QStringList headings;
  QList<QStringList> rows;  // the days, then the totals row (drawn bold)
};

// Paints the page on the device, the table shrunk to the room left under the chart so that a
// month always fits. False when the device cannot be painted on (a printer that failed).
bool paintReportPage(QPaintDevice& device, const ReportPage& page, QGraphicsView* chart);
// The page as a PDF document on A4, whole in memory (written to a file in one piece).
QByteArray reportPdf(const ReportPage& page, QGraphicsView* chart);

}  // namespace journal
