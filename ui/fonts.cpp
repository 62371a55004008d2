// Metric-compatible faces first (Liberation), then DejaVu, which Debian always has.
#include "ui/fonts.h"

#include <QStringList>

namespace ui {

void installFontFallbacks() {
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                             QStringList() << QStringLiteral("Liberation Sans") << QStringLiteral("DejaVu Sans"));
  QFont::insertSubstitutions(QStringLiteral("Arial"),
                             QStringList() << QStringLiteral("Liberation Sans") << QStringLiteral("DejaVu Sans"));
  QFont::insertSubstitutions(QStringLiteral("Times New Roman"),
                             QStringList() << QStringLiteral("Liberation Serif") << QStringLiteral("DejaVu Serif"));
}

QFont pixelFont(const QString& family, int pixels, bool bold) {
  QFont font(family);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

}  // namespace ui
