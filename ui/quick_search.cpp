// Only keys that type a character take part: arrows, function keys, Tab and Esc (the
// window's cancel button) pass untouched, and so do Enter and Space on a focused button,
// which presses it.
#include "ui/quick_search.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "ui/data_grid.h"

namespace ui {

QuickSearch::QuickSearch(DataGrid* grid, QLineEdit* box, std::function<void(const QString&)> run)
    : QObject(box), grid_(grid), box_(box), run_(std::move(run)) {
  box_->hide();
  box_->installEventFilter(this);
}

bool QuickSearch::isSearchCharacter(QChar c) {
  char16_t u = c.unicode();
  return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
         (u >= 0x0410 && u <= 0x044F) || u == ' ';
}

namespace {

// The character a key types, or none for keys that type nothing.
QChar typedCharacter(const QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
      return {};
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return QChar('\r');
    case Qt::Key_Backspace:
      return QChar('\b');
    default:
      return e->text().size() == 1 ? e->text().at(0) : QChar();
  }
}

}  // namespace

// Enter on a focused push button, Space on any focused button: the button's own keys.
bool QuickSearch::pressesFocusedButton(const QKeyEvent* event) {
  QWidget* focused = QApplication::focusWidget();
  if (!focused || focused == box_) return false;
  switch (event->key()) {
    case Qt::Key_Space: return qobject_cast<QAbstractButton*>(focused) != nullptr;
    case Qt::Key_Return:
    case Qt::Key_Enter: return qobject_cast<QPushButton*>(focused) != nullptr;
    default: return false;
  }
}

bool QuickSearch::keyPress(QKeyEvent* event) {
  QChar c = typedCharacter(event);
  if (c.isNull()) return false;
  if (box_->text().isEmpty() && pressesFocusedButton(event)) return false;
  bool boxHolds = !box_->text().isEmpty();
  if (isSearchCharacter(c) && (grid_->hasFocus() || boxHolds)) {
    box_->show();
    box_->raise();
    box_->setText(box_->text() + c);
    if (box_->text().size() == 1) box_->setFocus();
    box_->setCursorPosition(box_->text().size());
    return true;
  }
  if (c == QChar('\r') && boxHolds) {
    QString text = box_->text();
    abandon();
    grid_->setFocus();
    run_(text);
    return true;
  }
  // The search box is hidden and empty from here: a character typed into it is spent on
  // ending the search; one typed elsewhere goes on to its control.
  bool typedIntoBox = box_->hasFocus();
  abandon();
  grid_->setFocus();
  return typedIntoBox;
}

void QuickSearch::abandon() {
  box_->clear();
  box_->hide();
}

bool QuickSearch::eventFilter(QObject* watched, QEvent* event) {
  if (watched == box_ && event->type() == QEvent::FocusOut) abandon();
  return false;
}

}  // namespace ui
