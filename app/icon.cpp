// A cassette: a dark body, a label and two reels.
#include "app/icon.h"

#include <QLinearGradient>
#include <QPainter>

namespace app {

namespace {

// Paints one cassette drawing into in-memory pixmaps for the program icon and the About picture.
// drawCassette takes its measures as fractions of the given rectangle, so callers choose only
// place and size.
void drawCassette(QPainter& p, QRectF r) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 40, 48));
  p.drawRoundedRect(r, r.width() * 0.06, r.width() * 0.06);
  QRectF label(r.left() + r.width() * 0.08, r.top() + r.height() * 0.1, r.width() * 0.84,
               r.height() * 0.55);
  p.setBrush(QColor(114, 199, 199));
  p.drawRoundedRect(label, r.width() * 0.03, r.width() * 0.03);
  p.setBrush(QColor(250, 250, 250));
  // A radius, taken from the height so the reels stay round; a rectangle 100 high gives 17, with
  // hubs of 6.8.
  double reel = r.height() * 0.17;
  QPointF left(r.left() + r.width() * 0.32, label.center().y());
  QPointF right(r.left() + r.width() * 0.68, label.center().y());
  p.drawEllipse(left, reel, reel);
  p.drawEllipse(right, reel, reel);
  p.setBrush(QColor(40, 40, 48));
  p.drawEllipse(left, reel * 0.4, reel * 0.4);
  p.drawEllipse(right, reel * 0.4, reel * 0.4);
}

}  // namespace

QIcon programIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64}) {
    QPixmap pm(size, size);
    // A new pixmap's contents are undefined; without this the area around the cassette would not
    // be see-through.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // Margins of 0.18 above and below centre it: at size 50 it spans y 9 to 41.
    drawCassette(p, QRectF(0, size * 0.18, size, size * 0.64));
    icon.addPixmap(pm);
  }
  return icon;
}

QPixmap aboutPicture(int width, int height) {
  QPixmap pm(width, height);
  QPainter p(&pm);
  QLinearGradient sky(0, 0, 0, height);
  sky.setColorAt(0, QColor(30, 60, 110));
  sky.setColorAt(1, QColor(114, 199, 199));
  p.fillRect(pm.rect(), sky);
  drawCassette(p, QRectF(16, height * 0.2, height * 0.9, height * 0.6));
  QFont font(QStringLiteral("Times New Roman"));
  font.setPixelSize(30);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  // The text area starts 8 pixels right of the cassette and ends 8 before the picture's edge.
  p.drawText(QRectF(height * 0.9 + 24, 0, width - height * 0.9 - 32, height), Qt::AlignCenter,
             QStringLiteral("Видеопрокат"));
  return pm;
}

}  // namespace app
