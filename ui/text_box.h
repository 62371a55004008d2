// A one-line edit box whose length limit restricts typing only: text set by the program (a
// value from a table) is never cut, where a line edit's maximum length would cut it.
#pragma once

#include <QLineEdit>

namespace ui {

// An over-long value set by the program can still be shortened by hand; typing, pasting or
// dropping text into it inserts only as many characters as the limit leaves room for.
class TextBox : public QLineEdit {
  Q_OBJECT
 public:
  explicit TextBox(QWidget* parent = nullptr);
  void setTypingLimit(int characters);  // 0 = none
  int typingLimit() const { return limit_; }

 private:
  void limitEdit(const QString& edited);

  int limit_ = 0;
  QString seen_;      // the text as last seen
  QString previous_;  // the text before that
  bool trimming_ = false;
};

}  // namespace ui
