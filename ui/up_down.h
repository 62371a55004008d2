// Arrow buttons bound to an edit box, as beside a price or a discount: limits, a step, and
// no wrap-around at either end.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace ui {

// A click reads the buddy's text as a whole number when it is one (else keeps its position),
// steps, clamps and writes the number back into the buddy. Up/Down keys in the buddy step it
// too. The buddy's text is left alone until the first step or setPosition.
class UpDown : public QWidget {
  Q_OBJECT
 public:
  UpDown(QLineEdit* buddy, int min, int max, int step, QWidget* parent = nullptr);

  int position() const { return position_; }
  void setPosition(int position);  // clamped to the limits; writes the buddy
  void stepUp() { stepBy(step_); }
  void stepDown() { stepBy(-step_); }
  QLineEdit* buddy() const { return buddy_; }
  int minimum() const { return min_; }
  int maximum() const { return max_; }

 signals:
  void stepped();  // after an arrow or a key changed the buddy

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void stepBy(int delta);

  QLineEdit* buddy_;
  QToolButton* up_;
  QToolButton* down_;
  int min_, max_, step_;
  int position_;
};

}  // namespace ui
