// A one-line edit box whose length limit restricts typing only: text set by the program (a
// value from a table) is never cut, where a line edit's maximum length would cut it.
#pragma once

#include <QLineEdit>

namespace ui {

// An over-long value set by the program can still be shortened by hand; typing, pasting or
// dropping text into it inserts only as many characters as the limit leaves room for.
// Text too long for the box is cut at its end: set by the program, it shows from its start,
// and the whole text is in the box's tip.
class TextBox : public QLineEdit {
  Q_OBJECT
 public:
  explicit TextBox(QWidget* parent = nullptr);
  void setTypingLimit(int characters);  // 0 = none
  int typingLimit() const { return limit_; }
  // Text set by the program, shown from its start (QLineEdit's own shows its end).
  void setText(const QString& text);
  // Whether the box shows its whole text.
  bool showsAll() const;

 protected:
  bool event(QEvent* event) override;

 private:
  void limitEdit(const QString& edited);

  int limit_ = 0;
  QString seen_;      // the text as last seen
  QString previous_;  // the text before that
  bool trimming_ = false;
};

}  // namespace ui
