// The windows ask for MS Sans Serif, a narrow face, and are laid out in pixels for its widths:
// at 11 pixels their words fit the columns and captions they are given, where Liberation Sans and DejaVu Sans
// are a tenth to a quarter wider («Поступление» 67 pixels in a 59-pixel column). PT Sans
// Narrow (fonts-paratype), a face made for Russian, fits them all; Liberation Sans Narrow and
// DejaVu Sans Condensed come next, each a little wider. Arial and Times New Roman have faces
// of the same widths (Liberation), then DejaVu, which Debian always has.
#include "ui/fonts.h"

#include <QStringList>

namespace ui {

void installFontFallbacks() {
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                             QStringList() << QStringLiteral("PT Sans Narrow") << QStringLiteral("Liberation Sans Narrow")
                                           << QStringLiteral("DejaVu Sans Condensed")
                                           << QStringLiteral("Liberation Sans") << QStringLiteral("DejaVu Sans"));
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
