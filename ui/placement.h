// Where the program's windows open: centred on the desktop, and within its free area on a
// small or scaled screen, scrolling what does not fit.
#pragma once

class QWidget;

namespace ui {

// Puts the window's inside in the middle of the desktop's free area. Measured by the inside,
// which is known before the window manager has framed the window: the frame is unknown at a
// window's first showing, so a window placed by its frame would open lower the second time.
// A window larger than the free area (less room for a title bar and a border) is made as
// large as that room, its contents scrolling inside it (see fitOnScreen), and put where its
// title bar stays on the screen.
void centreOnDesktop(QWidget* window);

// Shrinks a fixed-size window that is larger than the desktop's free area to that area, its
// contents in a scroll area at their own size; a window that fits keeps its size (one shrunk
// before takes its whole size back when the screen grew). Answers whether it scrolls.
bool fitOnScreen(QWidget* window);

}  // namespace ui
