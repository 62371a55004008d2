// Each control is measured where Qt's style draws its text: the contents of a button, the
// label of a radio item or group box, the text margins of a cell, a heading or an edit box.
#include "tests/support/legibility.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTableView>
#include <QTextEdit>
#include <QToolTip>

namespace test {

namespace {

// "FormCass › DBGrid1": the control by its name (or kind) under its window.
QString where(const QWidget* w) {
  // The walk ends after the first window it meets, so the path starts with that window's name and
  // leaves out the window's own parents.
  QStringList path;
  for (const QWidget* p = w; p; p = p->isWindow() ? nullptr : p->parentWidget())
    path.prepend(p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className()) : p->objectName());
  return path.join(QStringLiteral(" › "));
}

QString cut(const QWidget* w, const QString& what, const QString& text, int needs, int has) {
  return QStringLiteral("%1: %2 «%3» needs %4 px, has %5").arg(where(w), what, text).arg(needs).arg(has);
}

// isVisibleTo asks whether the control would show if the window did, so controls on a hidden page
// of the window are passed over, while a window not yet shown can still be measured.
bool shown(const QWidget* w, const QWidget* window) { return w == window || w->isVisibleTo(window); }

// The size a text takes: its widest line by the advance of its letters, its lines' height;
// with word wrap, as the lines break in `room`.
QSize textSize(const QString& text, QRect room, int flags, const QFontMetrics& fm) {
  // Wrapped text can still come out wider than the room, when a single word is too long for it, so
  // callers must test both width and height.
  if (flags & Qt::TextWordWrap) return fm.boundingRect(room, flags, text).size();
  // An empty text splits into one empty line, so it measures zero wide and one line high.
  const QStringList lines = text.split(QLatin1Char('\n'));
  int widest = 0;
  for (const QString& line : lines) widest = std::max(widest, fm.horizontalAdvance(line));
  return {widest, int(lines.size()) * fm.height()};
}

// A text laid into `room` with these flags, and whether a control stacked above it hides it.
void checkTextIn(QWidget* w, const QString& what, const QString& text, QRect room, int flags,
                 const QFontMetrics& fm, QStringList& out) {
  // At most one kind of finding comes out of a call: too wide, else too high, else covered. Text
  // that does not fit is not tested for cover. The trailing void() lets a finding and the return
  // share one statement.
  QSize need = textSize(text, room, flags, fm);
  if (need.width() > room.width()) return out << cut(w, what, text, need.width(), room.width()), void();
  if (need.height() > room.height())
    return out << cut(w, what + QStringLiteral(" (height)"), text, need.height(), room.height()), void();
  QWidget* parent = w->parentWidget();
  if (!parent || w->isWindow()) return;
  // Only the place the text itself takes is tested for cover, so a neighbour may overlap the empty
  // part of a control. A 40-pixel text aligned left in a room of 100 leaves the right 60 free for
  // others.
  QRect inside = QStyle::alignedRect(w->layoutDirection(), Qt::Alignment(flags & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter,
                                     need, room);
  // Moved into the parent's coordinates, because the geometry of the siblings is given in them.
  QRect drawn(w->mapToParent(inside.topLeft()), inside.size());
  const QObjectList& siblings = parent->children();
  // Qt keeps children in stacking order, the topmost last, so only those after this control can
  // hide it. Siblings that are windows are skipped, as their geometry is not relative to the
  // parent.
  for (qsizetype i = siblings.indexOf(w) + 1; i < siblings.size(); ++i) {
    auto* above = qobject_cast<QWidget*>(siblings[i]);
    if (above && !above->isWindow() && above->isVisible() && above->geometry().intersects(drawn))
      out << QStringLiteral("%1: %2 «%3» is covered by %4").arg(where(w), what, text, where(above));
  }
}

void checkLabel(QLabel* l, QStringList& out) {
  if (l->text().isEmpty()) return;
  // The label's margin lies inside its contents rectangle and is taken off each side: with a
  // margin of 3, contents 100 wide leave 94 for the text.
  int m = l->margin();
  QRect room = l->contentsRect().adjusted(m, m, -m, -m);
  int flags = int(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0);
  checkTextIn(l, QStringLiteral("caption"), l->text(), room, flags, l->fontMetrics(), out);
}

void checkButton(QAbstractButton* b, QStringList& out) {
  if (b->text().isEmpty()) return;
  QStyleOptionButton opt;
  opt.initFrom(b);
  opt.text = b->text();
  // Any button that is neither a radio button nor a check box is measured as a push button.
  QStyle::SubElement contents = QStyle::SE_PushButtonContents;
  if (auto* push = qobject_cast<QPushButton*>(b)) {
    // A style may set aside room for the frame of a default button, which narrows the contents, so
    // both features must be in the option before the rectangle is asked for.
    if (push->autoDefault()) opt.features |= QStyleOptionButton::AutoDefaultButton;
    if (push->isDefault()) opt.features |= QStyleOptionButton::DefaultButton;
  } else if (qobject_cast<QRadioButton*>(b)) {
    contents = QStyle::SE_RadioButtonContents;
  } else if (qobject_cast<QCheckBox*>(b)) {
    contents = QStyle::SE_CheckBoxContents;
  }
  QRect room = b->style()->subElementRect(contents, &opt, b);
  int align = contents == QStyle::SE_PushButtonContents ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter;
  checkTextIn(b, contents == QStyle::SE_PushButtonContents ? QStringLiteral("button") : QStringLiteral("item"),
              b->text(), room, align, b->fontMetrics(), out);
}

void checkGroupBox(QGroupBox* g, QStringList& out) {
  if (g->title().isEmpty()) return;
  QStyleOptionGroupBox opt;
  opt.initFrom(g);
  opt.text = g->title();
  opt.lineWidth = 1;
  opt.textAlignment = g->alignment();
  opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
  int needs = g->fontMetrics().horizontalAdvance(g->title());
  // The style may return a label rectangle that reaches past the box; a widget draws only within
  // itself, so the part outside does not count as room.
  QRect room = label.intersected(g->rect());
  if (needs > room.width()) out << cut(g, QStringLiteral("group title"), g->title(), needs, room.width());
}

void checkComboBox(QComboBox* c, QStringList& out) {
  QStyleOptionComboBox opt;
  opt.initFrom(c);
  opt.editable = c->isEditable();
  opt.frame = c->hasFrame();
  QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
  int room = field.width() - 2;  // the label keeps a pixel from each side of the field
  // Every item is measured, not just the current one, because any of them may be chosen and must
  // then fit the closed box.
  for (int i = 0; i < c->count(); ++i) {
    int needs = c->fontMetrics().horizontalAdvance(c->itemText(i));
    if (needs > room) out << cut(c, QStringLiteral("list item"), c->itemText(i), needs, room);
  }
}

// The width a line edit shows its text in: the style's contents less the text margins and
// the two pixels the edit keeps from each side.
int lineEditRoom(QLineEdit* e) {
  QStyleOptionFrame panel;
  panel.initFrom(e);
  // Without a frame the line width must be 0, or the style would take off a border that is not
  // drawn.
  panel.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, e) : 0;
  panel.state |= QStyle::State_Sunken;
  if (e->isReadOnly()) panel.state |= QStyle::State_ReadOnly;
  QRect r = e->style()->subElementRect(QStyle::SE_LineEditContents, &panel, e).marginsRemoved(e->textMargins());
  // Two pixels for each of two sides. Contents of 120 with text margins of 3 left and right give
  // 114, and 110 remain for the text.
  return r.width() - 2 * 2;
}

void checkLineEdit(QLineEdit* e, const Legibility& rules, QStringList& out) {
  if (e->echoMode() != QLineEdit::Normal || e->displayText().isEmpty()) return;
  // The edit inside an editable combo box is found as a child like any other; its texts are
  // already measured as list items by checkComboBox.
  if (qobject_cast<QComboBox*>(e->parentWidget())) return;
  const QString text = e->displayText();
  int needs = e->fontMetrics().horizontalAdvance(text), room = lineEditRoom(e);
  if (needs <= room) return;
  // From here on the text is too long but allowed to be. A line edit scrolls to keep its cursor in
  // view, so a cursor at 0 means the start is showing; an edit with the focus is exempt, as its
  // cursor may be anywhere.
  if (!rules.freeText.contains(e->objectName())) return out << cut(e, QStringLiteral("value"), text, needs, room), void();
  // Free text may be cut at its end: the box shows its start, and its tip the whole text.
  if (!e->hasFocus() && e->cursorPosition() != 0)
    out << QStringLiteral("%1: shows the end of «%2», not its start").arg(where(e), text);
  if (tipAt(e, e->rect().center()) != text) out << QStringLiteral("%1: no tip with the whole «%2»").arg(where(e), text);
}

void checkGrid(QTableView* v, const Legibility& rules, QStringList& out) {
  QAbstractItemModel* m = v->model();
  QHeaderView* header = v->horizontalHeader();
  if (!m) return;
  QStyle* style = v->style();
  // Item views keep this margin on both sides of a cell's text. With a style margin of 2 it is 3,
  // so a column of 100 with grid lines has 100 - 1 - 6 = 93 pixels for its values.
  const int textMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, v) + 1;
  const int grid = v->showGrid() ? 1 : 0;
  int total = 0;
  for (int c = 0; c < m->columnCount(); ++c) {
    if (v->isColumnHidden(c)) continue;
    total += v->columnWidth(c);
    // The title is read even when the header is hidden, since it is also the key into freeText and
    // names the column in findings.
    const QString title = m->headerData(c, Qt::Horizontal).toString();
    if (header->isVisible()) {
      QStyleOptionHeader opt;
      opt.initFrom(header);
      opt.rect = QRect(0, 0, header->sectionSize(c), header->height());
      opt.section = c;
      opt.text = title;
      QRect label = style->subElementRect(QStyle::SE_HeaderLabel, &opt, header);
      checkTextIn(header, QStringLiteral("heading"), title, label, Qt::AlignCenter, header->fontMetrics(), out);
    }
    const bool free = rules.freeText.contains(title);
    const int room = v->columnWidth(c) - grid - 2 * textMargin;
    // A column yields one finding however many of its values are cut: the widest is quoted, with
    // the count. The first cut row is kept for the tip test of free text.
    int cutCount = 0, widest = 0, firstCutRow = -1;
    QString widestText;
    for (int r = 0; r < m->rowCount(); ++r) {
      QModelIndex index = m->index(r, c);
      QString text = index.data().toString();
      QVariant font = index.data(Qt::FontRole);
      // A font given by the model for a cell replaces the view's own; a bold value needs more
      // width than the view's metrics would tell.
      int needs = (font.isValid() ? QFontMetrics(font.value<QFont>()) : v->fontMetrics()).horizontalAdvance(text);
      if (needs <= room) continue;
      if (firstCutRow < 0) firstCutRow = r;
      ++cutCount;
      if (needs > widest) widest = needs, widestText = text;
    }
    if (cutCount == 0) continue;
    QString what = QStringLiteral("value of «%1»").arg(title);
    if (!free) {
      out << cut(v, what, widestText, widest, room) + QStringLiteral(" (%1 values cut)").arg(cutCount);
      continue;
    }
    if (v->textElideMode() != Qt::ElideRight)
      out << QStringLiteral("%1: free text of «%2» is not cut at its end").arg(where(v), title);
    // The row must be scrolled into view first, or its rectangle may lie outside the viewport and
    // the tip event would miss the cell. The grid stays scrolled afterwards. One cut row stands
    // for the whole column.
    QModelIndex index = m->index(firstCutRow, c);
    v->scrollTo(index);
    QString text = index.data().toString();
    if (tipAt(v->viewport(), v->visualRect(index).center()) != text)
      out << QStringLiteral("%1: no tip with the whole «%2» of «%3»").arg(where(v), text, title);
  }
  // The first row stands for all the others; the grid line takes one pixel of its height.
  if (m->rowCount() > 0 && v->rowHeight(0) - grid < v->fontMetrics().height())
    out << cut(v, QStringLiteral("row"), QStringLiteral("(height)"), v->fontMetrics().height(), v->rowHeight(0) - grid);
  // Visible columns together must fit the viewport, so that nothing has to be scrolled sideways.
  if (total > v->viewport()->width())
    out << cut(v, QStringLiteral("columns"), QStringLiteral("(all)"), total, v->viewport()->width());
}

// sRGB relative luminance.
double luminance(const QColor& c) {
  // Undoes the sRGB transfer curve, which is linear near black and a power above that. The three
  // weights below add up to 1, so white gives 1 and black 0.
  auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The colour behind a control that paints no background of its own.
QColor backdrop(const QWidget* w, QPalette::ColorGroup group) {
  // The search starts at the control itself and cannot run off the top, because a widget without a
  // parent is a window.
  const QWidget* p = w;
  while (!p->isWindow() && !p->autoFillBackground()) p = p->parentWidget();
  return p->palette().color(group, p->backgroundRole());
}

bool large(const QFont& f) {
  // pixelSize() is -1 for a font set in points; QFontInfo then gives the size in pixels. At 20
  // pixels a bold font counts as large and a regular one does not.
  int px = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
  return px >= 24 || (f.bold() && px >= 19);
}

void checkContrast(const QWidget* w, const QString& what, const QColor& fg, const QColor& bg, bool big,
                   QStringList& out) {
  double ratio = contrastRatio(fg, bg), needed = big ? 3.0 : 4.5;
  if (ratio < needed)
    out << QStringLiteral("%1: %2 %3 on %4 stands out %5:1, needs %6:1")
               .arg(where(w), what, fg.name(), bg.name())
               .arg(ratio, 0, 'f', 2)
               .arg(needed, 0, 'f', 1);
}

}  // namespace

// The event is sent, not posted, so the tip is up or absent as soon as sendEvent returns and no
// waiting is needed. Hiding first keeps an earlier tip from being taken for this one; `at` is in
// the target's own coordinates.
QString tipAt(QWidget* target, QPoint at) {
  // A tip told to hide goes after a while: it is hidden at once, before and after.
  auto hideTips = [] {
    // QTipLabel is private to Qt, so it is found by its class name among the top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->inherits("QTipLabel")) w->hide();
  };
  hideTips();
  QHelpEvent event(QEvent::ToolTip, at, target->mapToGlobal(at));
  QApplication::sendEvent(target, &event);
  QString text = QToolTip::isVisible() ? QToolTip::text() : QString();
  hideTips();
  return text;
}

double contrastRatio(const QColor& a, const QColor& b) {
  double la = luminance(a), lb = luminance(b);
  // The 0.05 on both sides keeps the divisor above zero and sets the range: 1.05 / 0.05 = 21 for
  // white and black, 1 for equal colours. The order of the arguments does not matter.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double drawnContrast(QWidget* control, QRect area) {
  // The inset of two pixels keeps a frame at the edge out of the picture, where its colour could
  // pass for text.
  if (area.isEmpty()) area = control->contentsRect().adjusted(2, 2, -2, -2);
  const QImage picture = control->grab(area).toImage();
  std::map<QRgb, int> counts;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) ++counts[picture.pixel(x, y)];
  // An empty picture has no commonest colour to look up, so it counts as no contrast.
  if (counts.empty()) return 1;
  const QRgb background =
      std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  double best = 1;
  // A single pixel is enough to set the result, so an area that also holds an icon or a line
  // measures that as well. Pass a narrower area in such a case.
  for (const auto& [pixel, n] : counts) best = std::max(best, contrastRatio(QColor(pixel), QColor(background)));
  return best;
}

QStringList cutTexts(QWidget* window, const Legibility& rules) {
  QStringList out;
  QList<QWidget*> all = window->findChildren<QWidget*>();
  // findChildren returns descendants only, so the window itself is added.
  all.prepend(window);
  for (QWidget* w : all) {
    // Dialogs that are children of this window are windows of their own and are left out, with
    // everything in them.
    if (!shown(w, window) || (w != window && w->window() != window)) continue;
    if (auto* l = qobject_cast<QLabel*>(w)) checkLabel(l, out);
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) checkButton(b, out);
    else if (auto* g = qobject_cast<QGroupBox*>(w)) checkGroupBox(g, out);
    else if (auto* c = qobject_cast<QComboBox*>(w)) checkComboBox(c, out);
    else if (auto* e = qobject_cast<QLineEdit*>(w)) checkLineEdit(e, rules, out);
    else if (auto* v = qobject_cast<QTableView*>(w)) checkGrid(v, rules, out);
  }
  return out;
}

QStringList faintTexts(QWidget* window) {
  QStringList out;
  QList<QWidget*> all = window->findChildren<QWidget*>();
  all.prepend(window);
  for (QWidget* w : all) {
    if (!shown(w, window) || (w != window && w->window() != window)) continue;
    const QPalette& p = w->palette();
    // An enabled control is checked with the colours of both an active and an inactive window, so
    // one fault in both groups gives two equal lines.
    const QList<QPalette::ColorGroup> groups = w->isEnabled()
                                                   ? QList<QPalette::ColorGroup>{QPalette::Active, QPalette::Inactive}
                                                   : QList<QPalette::ColorGroup>{QPalette::Disabled};
    const QString state = w->isEnabled() ? QStringLiteral("text") : QStringLiteral("disabled text");
    for (QPalette::ColorGroup g : groups) {
      if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty()) {
        checkContrast(w, state, p.color(g, w->foregroundRole()), backdrop(w, g), large(w->font()), out);
      } else if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty()) {
        // A push button paints its own face, so its text is held against the Button colour; the
        // other buttons are held against whatever lies behind them.
        QPalette::ColorRole bg = qobject_cast<QPushButton*>(w) ? QPalette::Button : QPalette::Window;
        QColor behind = bg == QPalette::Button ? p.color(g, bg) : backdrop(w, g);
        checkContrast(w, state, p.color(g, QPalette::ButtonText), behind, large(w->font()), out);
      } else if (auto* e = qobject_cast<QLineEdit*>(w); e && !e->text().isEmpty()) {
        checkContrast(w, state, p.color(g, QPalette::Text), p.color(g, QPalette::Base), large(w->font()), out);
      } else if (qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w)) {
        checkContrast(w, state, p.color(g, QPalette::Text), p.color(g, QPalette::Base), large(w->font()), out);
      } else if (auto* v = qobject_cast<QAbstractItemView*>(w); v && !qobject_cast<QHeaderView*>(w)) {
        checkContrast(w, state, p.color(g, QPalette::Text), p.color(g, QPalette::Base), false, out);
        checkContrast(w, state + QStringLiteral(" of the selected row"), p.color(g, QPalette::HighlightedText),
                      p.color(g, QPalette::Highlight), false, out);
        if (auto* t = qobject_cast<QTableView*>(v); t && t->model()) {
          // The header is an item view too but is kept out of the branch above, because its text
          // stands on the Button colour, not on Base; it is checked here through its table.
          checkContrast(t->horizontalHeader(), state, p.color(g, QPalette::ButtonText), p.color(g, QPalette::Button),
                        false, out);
          for (int c = 0; c < t->model()->columnCount() && t->model()->rowCount() > 0; ++c) {
            QVariant cell = t->model()->index(0, c).data(Qt::BackgroundRole);
            // A default brush is black with the style NoBrush and paints nothing; without this
            // test the text would be compared with a black that is never drawn. Row 0 stands for
            // its whole column.
            if (cell.canConvert<QBrush>() && cell.value<QBrush>().style() != Qt::NoBrush)
              checkContrast(w, state + QStringLiteral(" of a coloured column"), p.color(g, QPalette::Text),
                            cell.value<QBrush>().color(), false, out);
          }
        }
      }
    }
  }
  return out;
}

QStringList unalignedValues(QWidget* window) {
  QStringList out;
  // The captions that name a label beside them, by where they start in their parent.
  std::map<std::pair<const QWidget*, int>, std::vector<std::pair<const QLabel*, const QLabel*>>> columns;
  // A caption is tied to its value by setBuddy alone; a label without a buddy that is itself a
  // label is ignored. The key holds the parent as well as x, since equal x in two panels are
  // different places.
  for (QLabel* caption : window->findChildren<QLabel*>()) {
    auto* value = qobject_cast<QLabel*>(caption->buddy());
    if (value && caption->isVisibleTo(window) && value->isVisibleTo(window))
      columns[{caption->parentWidget(), caption->x()}].push_back({caption, value});
  }
  // The first pair found sets the edge for its column: with right edges 199, 199 and 189 only the
  // third is reported. The map is ordered by parent address, so the order of findings across
  // panels may change from run to run.
  for (const auto& [at, pairs] : columns) {
    const QLabel* first = pairs.front().second;
    for (const auto& [caption, value] : pairs)
      if (value->geometry().right() != first->geometry().right())
        out << QStringLiteral("%1: «%2» ends at %3, «%4» above or below it at %5")
                   .arg(where(value), caption->text())
                   .arg(value->geometry().right())
                   .arg(pairs.front().first->text())
                   .arg(first->geometry().right());
  }
  return out;
}

QStringList cutTitle(QWidget* window) {
  // The window manager draws the title bar, so the window's own font and style say nothing about
  // it and a fixed face is measured instead. Where that face is not installed Qt substitutes
  // another, and the widths shift.
  QFont bar(QStringLiteral("DejaVu Sans"));
  bar.setPixelSize(13);
  bar.setBold(true);
  // The icon at the left, the close box at the right, and the bar's own padding.
  constexpr int kBarFurniture = 72;
  // A title 250 pixels wide needs 250 + 72 = 322, so it is reported in a window 320 wide and
  // passes in one of 322.
  int needs = QFontMetrics(bar).horizontalAdvance(window->windowTitle()) + kBarFurniture;
  if (needs <= window->width()) return {};
  return {cut(window, QStringLiteral("title"), window->windowTitle(), needs, window->width())};
}

}  // namespace test
