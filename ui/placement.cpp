// Window placement: centring, and fitting a window of fixed size onto a small or scaled
// screen by putting its contents in a scroll area.
#include "ui/placement.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QRect>
#include <QScreen>
#include <QScrollArea>
#include <QWidget>

namespace ui {

namespace {

// What a window manager puts around the inside: a title bar above, a border on each side.
constexpr int kTitleBar = 32;
constexpr int kBorder = 6;

const char* const kAreaName = "fitOnScreenArea";
const char* const kWholeSize = "fitOnScreenWholeSize";

QRect freeArea(const QWidget* window) {
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

// The scroll area that holds the window's contents, made at the first need: a main window's
// central widget goes into it; a dialog's controls, placed by their coordinates, go onto one
// canvas of the window's whole size inside it.
QScrollArea* scrollAreaOf(QWidget* window, QSize whole) {
  if (auto* area = window->findChild<QScrollArea*>(kAreaName, Qt::FindDirectChildrenOnly)) return area;
  if (auto* main = qobject_cast<QMainWindow*>(window)) {
    if (auto* area = main->centralWidget() ? main->centralWidget()->findChild<QScrollArea*>(kAreaName) : nullptr)
      return area;
    auto* area = new QScrollArea;
    area->setObjectName(kAreaName);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(main->takeCentralWidget());
    main->setCentralWidget(area);
    return area;
  }
  auto* canvas = new QWidget;
  canvas->setObjectName(QStringLiteral("fitOnScreenCanvas"));
  canvas->setFixedSize(whole);
  canvas->setAutoFillBackground(true);
  canvas->setPalette(window->palette());
  for (QObject* child : window->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w || w->isWindow()) continue;
    const bool shown = !w->isHidden();
    const QRect at = w->geometry();
    w->setParent(canvas);
    w->setGeometry(at);
    w->setVisible(shown);
  }
  auto* area = new QScrollArea(window);
  area->setObjectName(kAreaName);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidget(canvas);
  area->setFocusPolicy(Qt::NoFocus);
  area->show();
  return area;
}

}  // namespace

bool fitOnScreen(QWidget* window) {
  const QRect free = freeArea(window);
  if (free.isEmpty()) return false;
  QVariant kept = window->property(kWholeSize);
  const QSize whole = kept.isValid() ? kept.toSize() : window->size();
  const QSize room(free.width() - 2 * kBorder, free.height() - kTitleBar - kBorder);
  const bool fixed = window->minimumSize() == window->maximumSize();
  if (!fixed || (whole.width() <= room.width() && whole.height() <= room.height())) {
    if (kept.isValid() && fixed) window->setFixedSize(whole);
    if (auto* area = window->findChild<QScrollArea*>(kAreaName, Qt::FindDirectChildrenOnly))
      area->setGeometry(window->rect());
    return false;
  }
  window->setProperty(kWholeSize, whole);
  QScrollArea* area = scrollAreaOf(window, whole);
  window->setFixedSize(whole.boundedTo(room));
  if (!qobject_cast<QMainWindow*>(window)) area->setGeometry(window->rect());
  return true;
}

void centreOnDesktop(QWidget* window) {
  fitOnScreen(window);
  const QRect free = freeArea(window);
  if (free.isEmpty()) return;
  QRect inside(QPoint(), window->size());
  inside.moveCenter(free.center());
  // The title bar and the left border on the screen, whatever the window's size.
  if (inside.top() < free.top() + kTitleBar) inside.moveTop(free.top() + kTitleBar);
  if (inside.left() < free.left() + kBorder) inside.moveLeft(free.left() + kBorder);
  window->setGeometry(inside);
}

}  // namespace ui
