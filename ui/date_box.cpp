// The masked date box. Its text is what it shows, "_" for each empty place; every key that
// would edit it is handled here, and text that reaches it another way (a paste from the
// context menu, a screen reader, a drop) is brought back into the mask.
#include "ui/date_box.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTimer>

#include "ui/dialogs.h"

namespace ui {

namespace {

constexpr int kLength = 8;
const QString kBlank = QStringLiteral("  .  .  ");
const QChar kEmptyPlace = u'_';

bool isSeparatorPlace(int pos) { return pos == 2 || pos == 5; }
bool isSeparatorKey(QChar c) { return c == u'.' || c == u',' || c == u'/'; }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The eight characters read out of any text: the box's own form, short date text with or
// without leading zeros, or failing that its digits in order.
QString placesOf(const QString& text) {
  QString places = kBlank;
  if (text.size() == kLength && isSeparatorKey(text[2]) && isSeparatorKey(text[5])) {
    bool fits = true;
    for (int i = 0; i < kLength && fits; ++i) {
      if (isSeparatorPlace(i)) continue;
      if (isDigit(text[i])) places[i] = text[i];
      else fits = text[i] == kEmptyPlace || text[i] == u' ';
    }
    if (fits) return places;
    places = kBlank;
  }
  const QStringList groups = text.split(QRegularExpression(QStringLiteral("[.,/]")));
  static const QRegularExpression group(QStringLiteral("^[0-9 _]{0,2}$"));
  if (groups.size() == 3 && std::all_of(groups.begin(), groups.end(), [](const QString& g) {
        return group.match(g).hasMatch();
      })) {
    for (int g = 0; g < 3; ++g) {
      QString part = groups[g].rightJustified(2, u' ');
      for (int i = 0; i < 2; ++i)
        if (isDigit(part[i])) places[g * 3 + i] = part[i];
    }
    return places;
  }
  int pos = 0;
  for (QChar c : text) {
    if (!isDigit(c)) continue;
    while (pos < kLength && isSeparatorPlace(pos)) ++pos;
    if (pos >= kLength) break;
    places[pos++] = c;
  }
  return places;
}

QString shown(QString places) {
  for (int i = 0; i < kLength; ++i)
    if (places[i] == u' ') places[i] = kEmptyPlace;
  return places;
}

// Keys that only move the caret or copy, which the line edit may keep handling itself.
bool isNavigation(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
      return true;
    default:
      return e->matches(QKeySequence::Copy) || e->matches(QKeySequence::SelectAll);
  }
}

// Focus moves that leave the box within its window, as against the window itself losing or
// regaining the activation (another program, a menu, a message box).
bool leavesWithinWindow(Qt::FocusReason reason) {
  return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
         reason != Qt::MenuBarFocusReason && reason != Qt::NoFocusReason;
}

}  // namespace

DateBox::DateBox(Dialogs& dialogs, QWidget* parent) : QLineEdit(parent), dialogs_(dialogs) {
  putPlaces(kBlank, 0);
  // Text that arrives past the key handling is put back into the mask once the line edit
  // has finished its own change.
  connect(this, &QLineEdit::textChanged, this, [this](const QString& now) {
    if (updating_ || now == shown(placesOf(now))) return;
    QTimer::singleShot(0, this, [this] {
      if (text() != shown(placesOf(text()))) putPlaces(placesOf(text()), cursorPosition());
    });
  });
  connect(this, &QLineEdit::textEdited, this, [this] {
    if (!updating_) typed_ = true;
  });
}

QString DateBox::dateText() const {
  QString places = placesOf(text());
  for (int g : {0, 3}) {
    bool first = isDigit(places[g]), second = isDigit(places[g + 1]);
    if (first && !second) {
      places[g + 1] = places[g];
      places[g] = u' ';
    }
  }
  return places;
}

void DateBox::setDateText(const QString& text) {
  putPlaces(text.isEmpty() ? kBlank : placesOf(text), 0);
  typed_ = false;
}

void DateBox::clearToMask() { setDateText({}); }

bool DateBox::hasDigits() const {
  const QString places = placesOf(text());
  return std::any_of(places.begin(), places.end(), isDigit);
}

bool DateBox::yearComplete() const {
  const QString places = placesOf(text());
  return isDigit(places[6]) && isDigit(places[7]);
}

void DateBox::putPlaces(const QString& places, int cursor) {
  updating_ = true;
  setText(shown(places));
  setCursorPosition(std::clamp(cursor, 0, kLength));
  updating_ = false;
}

// --- typing

bool DateBox::event(QEvent* e) {
  // Esc belongs to the box while it holds changed typing, ahead of any window shortcut.
  if (e->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() == Qt::Key_Escape && typed_) {
      e->accept();
      return true;
    }
  }
  return QLineEdit::event(e);
}

void DateBox::keyPressEvent(QKeyEvent* e) {
  const int skippedTo = skippedTo_;
  skippedTo_ = -1;
  if (e->key() == Qt::Key_Escape) {
    if (!typed_) return e->ignore();  // the window's cancel
    putPlaces(placesOf(onFocus_), 0);
    typed_ = false;
    return e->accept();
  }
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return QLineEdit::keyPressEvent(e);
  if (isReadOnly()) return QLineEdit::keyPressEvent(e);  // it moves and copies, nothing more
  if (e->matches(QKeySequence::Paste)) return paste();
  if (e->matches(QKeySequence::Cut)) {
    copy();
    return blankSelection();
  }
  if (isNavigation(e)) return QLineEdit::keyPressEvent(e);
  if (e->key() == Qt::Key_Backspace) return erase(true);
  if (e->key() == Qt::Key_Delete) return erase(false);

  const QString typed = e->text();
  const bool command = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (command || typed.isEmpty() || !typed[0].isPrint()) return e->ignore();  // the window's
  skippedTo_ = skippedTo;
  for (QChar c : typed) typeChar(c);  // anything but digits and separators is refused
  e->accept();
}

void DateBox::typeChar(QChar c) {
  const int skippedTo = skippedTo_;
  skippedTo_ = -1;
  if (isDigit(c)) return typeDigit(c);
  if (!isSeparatorKey(c)) return;
  // "05" has carried the caret past the point already: the point typed after it is that one.
  if (skippedTo == cursorPosition() && !hasSelectedText()) return;
  typeSeparator();
}

void DateBox::typeDigit(QChar digit) {
  QString places = placesOf(text());
  int pos = cursorPosition();
  if (hasSelectedText()) {
    pos = selectionStart();
    for (int i = pos; i < pos + selectedText().size() && i < kLength; ++i)
      if (!isSeparatorPlace(i)) places[i] = u' ';
  }
  while (pos < kLength && isSeparatorPlace(pos)) ++pos;
  if (pos < kLength) {
    places[pos++] = digit;
    if (pos < kLength && isSeparatorPlace(pos)) skippedTo_ = ++pos;
  }
  const bool changed = places != placesOf(text());
  putPlaces(places, pos);
  if (changed) {
    typed_ = true;
    emit textEdited(text());
  }
}

void DateBox::typeSeparator() {
  const int pos = hasSelectedText() ? selectionStart() : cursorPosition();
  if (pos > 5) return;  // the year has no separator to move on to
  const int group = pos <= 2 ? 0 : 3;
  QString places = placesOf(text());
  const bool first = isDigit(places[group]), second = isDigit(places[group + 1]);
  if (first && !second) {
    places[group + 1] = places[group];
    places[group] = u' ';
  }
  const bool changed = places != placesOf(text());
  putPlaces(places, group + 3);
  if (changed) {
    typed_ = true;
    emit textEdited(text());
  }
}

void DateBox::blankSelection() {
  if (!hasSelectedText()) return;
  QString places = placesOf(text());
  const int start = selectionStart();
  for (int i = start; i < start + selectedText().size() && i < kLength; ++i)
    if (!isSeparatorPlace(i)) places[i] = u' ';
  const bool changed = places != placesOf(text());
  putPlaces(places, start);
  if (changed) {
    typed_ = true;
    emit textEdited(text());
  }
}

void DateBox::erase(bool backwards) {
  if (hasSelectedText()) return blankSelection();
  QString places = placesOf(text());
  int pos = cursorPosition();
  int caret = pos;
  if (backwards) {
    --pos;
    while (pos >= 0 && isSeparatorPlace(pos)) --pos;
    if (pos < 0) return;
    caret = pos;
  } else {
    while (pos < kLength && isSeparatorPlace(pos)) ++pos;
    if (pos >= kLength) return;
  }
  places[pos] = u' ';
  const bool changed = places != placesOf(text());
  putPlaces(places, caret);
  if (changed) {
    typed_ = true;
    emit textEdited(text());
  }
}

void DateBox::paste() {
  for (QChar c : QApplication::clipboard()->text()) typeChar(c);
}

// --- leaving

void DateBox::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  if (regaining_) {  // the box took the focus back after a refusal: the typing stays
    regaining_ = false;
    return;
  }
  if (inside_ && !leavesWithinWindow(e->reason())) return;  // the window came back
  inside_ = true;
  onFocus_ = text();
  typed_ = false;
}

void DateBox::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  if (refusing_ || !leavesWithinWindow(e->reason())) return;
  if (!typed_ || yearComplete() || !isEnabled() || !isVisible()) {
    inside_ = false;
    return;
  }
  // The message waits until the focus change is over; the click that moved the focus is kept
  // from its target meanwhile, so a button clicked with the year unfinished is not pressed.
  refusing_ = true;
  if (e->reason() == Qt::MouseFocusReason) {
    swallow_ = Swallow::Press;
    qApp->installEventFilter(this);
  }
  QTimer::singleShot(0, this, &DateBox::refuseLeaving);
}

void DateBox::refuseLeaving() {
  if (window()->isVisible()) {
    dialogs_.error(this, refusalText_);
    regaining_ = true;
    setFocus(Qt::OtherFocusReason);
    if (hasFocus()) regaining_ = false;
  }
  refusing_ = false;
}

bool DateBox::eventFilter(QObject* watched, QEvent* e) {
  if (swallow_ == Swallow::Nothing || !watched->isWidgetType()) return QLineEdit::eventFilter(watched, e);
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (swallow_ == Swallow::Press) {
        swallow_ = Swallow::Release;
        return true;
      }
      // A new click before the release of the swallowed one: that release went elsewhere.
      swallow_ = Swallow::Nothing;
      qApp->removeEventFilter(this);
      return false;
    case QEvent::MouseButtonRelease:
      if (swallow_ == Swallow::Release) {
        swallow_ = Swallow::Nothing;
        qApp->removeEventFilter(this);
        return true;
      }
      return false;
    default:
      return false;
  }
}

void DateBox::hideEvent(QHideEvent* e) {
  QLineEdit::hideEvent(e);
  inside_ = false;
}

}  // namespace ui
