// What a person must be able to read in a window, measured with the window's own fonts and
// style as it stands on the screen: each caption, button text, radio item, group title, list
// item and column heading fits its rectangle; each value of a grid fits its column and each
// value of an edit box fits the box, except free text, which may be cut at its end only, with
// the whole text in a tip; text stands out from its background; the title fits a title bar.
// Every finding is one line that says where, what, and how many pixels it needs and has.
#pragma once

#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>

class QColor;
class QPoint;
class QWidget;

namespace test {

struct Legibility {
  // Free text: grid columns by their title, edit boxes by their object name.
  QSet<QString> freeText;
};

// Texts of the window (and all its controls) that are not shown whole.
QStringList cutTexts(QWidget* window, const Legibility& rules);

// Texts whose colour stands out from their background less than 4.5:1 (3:1 for large text),
// in the state each control is in, and for rows that are selected.
QStringList faintTexts(QWidget* window);

// Values beside captions that stand out of line: under one another, captions that start at
// one place have values that end at one place («Сумма задолженности:» with its number too).
QStringList unalignedValues(QWidget* window);

// The window's title when it does not fit the title bar of a common window manager: its
// width in a bold 13-pixel face, with room for the icon and the close box.
QStringList cutTitle(QWidget* window);

// The contrast of text as it is drawn in `area` of the control (its inside when empty): the
// commonest colour there is the background, the pixel that stands out from it most is the
// text at its fullest. Thin antialiased strokes never reach their nominal colour.
double drawnContrast(QWidget* control, QRect area = {});

// The contrast ratio of two colours, 1 (none) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);

// What the tip of a control says when the pointer rests on `at` (empty for none).
QString tipAt(QWidget* target, QPoint at);

}  // namespace test
