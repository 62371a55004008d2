// Only the colours the style's own palette gets too faint are changed: greyed text was
// #BEBEBE on #EFEFEF (1.6:1), white on the selection #308CC6 3.7:1.
#include "ui/look.h"

#include <QApplication>
#include <QPalette>

#include "ui/fonts.h"

namespace ui {

namespace {

const QColor kDisabledText(0x4d, 0x4d, 0x4d);       // 7.4:1 on the greyed #EFEFEF; thin strokes draw it above 4.5:1
const QColor kDisabledSelection(0x6e, 0x6e, 0x6e);  // white on it 5.1:1
const QColor kSelection(0x2d, 0x72, 0xb8);          // white on it 5.0:1

}  // namespace

void installLook() {
  installFontFallbacks();
  QPalette p = QApplication::palette();
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, kDisabledText);
  p.setColor(QPalette::Disabled, QPalette::Highlight, kDisabledSelection);
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
    p.setColor(group, QPalette::Highlight, kSelection);
  QApplication::setPalette(p);
}

}  // namespace ui
