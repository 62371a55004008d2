// The masked date box "dd.mm.yy": digits only, fixed separators, empty places shown as "_",
// and the two year digits required before the focus may leave a box the user typed in.
#pragma once

#include <QLineEdit>
#include <QString>

namespace ui {

class Dialogs;

// 8 characters "dd.mm.yy", digits only, the separators fixed; empty places shown as "_" and
// read as spaces; in each two-place group of day and month a lone digit is read right-aligned
// (a day typed as 5 reads " 5"); the two year digits required when the focus leaves after
// typing: then the error box of the seam says "Invalid input value.  Use escape key to abandon
// changes" (or the window's own words) and the focus comes back; Esc with changed typing restores the text it had on
// getting focus (and is consumed); Esc on an unchanged box is left to the window (it cancels
// a dialog). Enter is left to the window too.
class DateBox : public QLineEdit {
  Q_OBJECT
 public:
  explicit DateBox(Dialogs& dialogs, QWidget* parent = nullptr);

  QString dateText() const;                // always 8 characters, e.g. " 5.03.04", "  .  .  "
  void setDateText(const QString& text);   // short date text, or empty for the blank mask
  void clearToMask();
  bool hasDigits() const;                  // at least one digit in the box
  // What the error box says when the focus may not leave; the toolkit's English words unless
  // the window sets its own.
  void setRefusalText(const QString& text) { refusalText_ = text; }
  // True when the box was typed in since it last got the focus.
  bool typedSinceFocus() const { return typed_; }

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void putPlaces(const QString& places, int cursor);
  void typeChar(QChar c);
  void typeDigit(QChar digit);
  void typeSeparator();
  void blankSelection();
  void erase(bool backwards);
  void paste();
  void adoptEditedText(const QString& text);
  bool yearComplete() const;
  void refuseLeaving();

  enum class Swallow { Nothing, Press, Release };

  Dialogs& dialogs_;
  QString refusalText_ = QStringLiteral("Invalid input value.  Use escape key to abandon changes");
  QString onFocus_;         // what the box held when it got the focus
  bool typed_ = false;      // changed by the user since it got the focus
  bool inside_ = false;     // the focus is in the box, or was when the window lost activation
  bool updating_ = false;   // the box is writing its own text
  bool refusing_ = false;   // a refusal to leave is under way
  bool regaining_ = false;  // the box took the focus back and waits for it
  int skippedTo_ = -1;      // where the last digit carried the caret past a separator
  Swallow swallow_ = Swallow::Nothing;  // the click that tried to leave, kept from its target
};

}  // namespace ui
