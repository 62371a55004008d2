// Fonts by the names the windows ask for, with the nearest faces this machine has where the
// named one is missing (MS Sans Serif, Arial, Times New Roman are rarely installed).
#pragma once

#include <QFont>
#include <QString>

namespace ui {

// Registers the fallback faces once for the whole program.
void installFontFallbacks();

// A font of the named family, `pixels` high.
QFont pixelFont(const QString& family, int pixels, bool bold = false);

}  // namespace ui
