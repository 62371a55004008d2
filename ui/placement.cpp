/*
 * Centres a window by its inner size in the primary screen's available area; without a screen the
 * window stays put.
 */
#include "ui/placement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace ui {

void centreOnDesktop(QWidget* window) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect inside(QPoint(), window->size());
  inside.moveCenter(screen->availableGeometry().center());
  window->setGeometry(inside);
}

}  // namespace ui
