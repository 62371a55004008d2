// The program's pictures, drawn rather than shipped: the window icon (a video cassette) and
// the About window's picture.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace app {

QIcon programIcon();
QPixmap aboutPicture(int width, int height);

}  // namespace app
