// The text box: every edit the user makes is looked at after the line edit made it, and the
// part it inserted is cut to what the limit allows. Program-set text never passes here.
#include "ui/text_box.h"

#include <algorithm>

#include <QHelpEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolTip>

namespace ui {

TextBox::TextBox(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textEdited, this, &TextBox::limitEdit);
  // Keeps the text before an edit, whichever of the two signals of an edit comes first. The
  // line edit may report a change after the trim has replaced it: what counts is its text.
  connect(this, &QLineEdit::textChanged, this, [this] {
    const QString now = text();
    if (trimming_ || now == seen_) return;
    previous_ = seen_;
    seen_ = now;
  });
}

void TextBox::setText(const QString& text) {
  QLineEdit::setText(text);
  setCursorPosition(0);
}

// The text's room is the style's contents less the text margins and the two pixels the line
// edit keeps from each side.
bool TextBox::showsAll() const {
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  QRect room = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins());
  return fontMetrics().horizontalAdvance(displayText()) <= room.width() - 2 * 2;
}

bool TextBox::event(QEvent* e) {
  if (e->type() != QEvent::ToolTip || !toolTip().isEmpty()) return QLineEdit::event(e);
  if (showsAll() || echoMode() != QLineEdit::Normal) {
    QToolTip::hideText();
    e->ignore();
  } else {
    QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), text(), this);
  }
  return true;
}

void TextBox::setTypingLimit(int characters) { limit_ = std::max(characters, 0); }

void TextBox::limitEdit(const QString& edited) {
  const QString before = edited == seen_ ? previous_ : seen_;
  previous_ = before;
  seen_ = edited;
  if (limit_ == 0 || edited.size() <= limit_) return;
  // An edit replaces one stretch of the old text: what is left of the old text before and
  // after it stands unchanged at both ends of the new one.
  qsizetype tail = 0;
  while (tail < before.size() && tail < edited.size() &&
         before[before.size() - 1 - tail] == edited[edited.size() - 1 - tail])
    ++tail;
  qsizetype head = 0;
  while (head < before.size() - tail && head < edited.size() - tail && before[head] == edited[head]) ++head;
  const QString inserted = edited.mid(head, edited.size() - tail - head);
  const qsizetype room = std::max<qsizetype>(limit_ - (head + tail), 0);  // beside the old text left
  if (inserted.size() <= room) return;
  trimming_ = true;
  const QString result = before.left(head) + inserted.left(room) + before.right(tail);
  setText(result);
  setCursorPosition(int(head + room));
  trimming_ = false;
  previous_ = before;
  seen_ = result;
}

}  // namespace ui
