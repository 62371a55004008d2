// Where the program's windows open: centred on the desktop.
#pragma once

class QWidget;

namespace ui {

// Puts the window's inside in the middle of the desktop's free area. Measured by the inside,
// which is known before the window manager has framed the window: the frame is unknown at a
// window's first showing, so a window placed by its frame would open lower the second time.
void centreOnDesktop(QWidget* window);

}  // namespace ui
