// Making the controls of a window at their places, named as the window names them.
#pragma once

#include <QRect>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace ui {

QLabel* label(QWidget* parent, const char* name, const QString& text, QRect geometry);
// A value level with its caption, to its right, as "Всего кассет: 312" reads; paired with its
// caption (see pairWithCaption).
QLabel* valueLabel(QWidget* parent, const char* name, QLabel* caption, int width, const QString& initial);
// A screen reader hears the value with its caption, «Кассет на руках: 55», whatever it shows
// later: the caption labels it (its buddy, a labelled-by relation) and names it.
void pairWithCaption(QLabel* value, QLabel* caption);
QPushButton* button(QWidget* parent, const char* name, const QString& text, QRect geometry);
// A password box: every typed character shows as "*", whatever the style would draw.
void showAsPassword(QLineEdit* box);

}  // namespace ui
