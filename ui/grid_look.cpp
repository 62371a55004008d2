// Shared by ui/data_grid.cpp and ui/edit_grid.cpp.
#include "ui/grid_look.h"

#include <algorithm>

#include <QHeaderView>
#include <QHelpEvent>
#include <QStyle>
#include <QTableView>
#include <QToolTip>

namespace ui {

void setUpGridView(QTableView* view) {
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  // Tab then moves the focus on to the next control instead of from cell to cell.
  view->setTabKeyNavigation(false);
  view->setWordWrap(false);
  view->setTextElideMode(Qt::ElideRight);
  view->setCornerButtonEnabled(false);
  view->setSortingEnabled(false);
  view->verticalHeader()->hide();
  view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view->horizontalHeader()->setSectionsMovable(false);
  view->horizontalHeader()->setHighlightSections(false);
}

void applyGridMetrics(QTableView* view, const std::vector<GridColumn>& columns) {
  const QFontMetrics metrics = view->fontMetrics();
  view->verticalHeader()->setDefaultSectionSize(metrics.height() + 4);
  view->verticalHeader()->setMinimumSectionSize(metrics.height() + 4);
  // A column without a width in pixels is as wide as its characters, and never narrower than
  // its title.
  const QHeaderView* header = view->horizontalHeader();
  const int titleMargins = 2 * view->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 2;
  for (size_t i = 0; i < columns.size(); ++i) {
    const GridColumn& c = columns[i];
    int width = c.widthPixels;
    // A width in pixels is taken as it is, even if the title is longer. Otherwise the larger need
    // wins: 10 characters averaging 6 pixels need 66, a title 70 pixels wide with a header margin
    // of 4 needs 70 + 10, so the column gets 80.
    if (width <= 0)
      width = std::max(c.widthChars * metrics.averageCharWidth() + 6,
                       header->fontMetrics().horizontalAdvance(c.title) + titleMargins);
    // The position in `columns` is the view's column number, so the model must number its columns
    // in the same order.
    view->setColumnWidth(int(i), width);
  }
}

void moveToRow(QTableView* view, int row, QItemSelectionModel::SelectionFlags flags) {
  if (row < 0) {
    // Clears the current index along with the selection, so the next move finds no valid column
    // and starts in column 0.
    view->selectionModel()->clear();
    return;
  }
  QModelIndex current = view->currentIndex();
  QModelIndex index = view->model()->index(row, current.isValid() ? current.column() : 0);
  // Goes through the selection model so that the caller's flags decide what is selected; the
  // view's own setCurrentIndex would choose them itself.
  view->selectionModel()->setCurrentIndex(index, flags);
  view->scrollTo(index);
}

// The room Qt's style leaves a cell's text: the column less its grid line and the text margin
// on either side.
bool showCutCellText(QTableView* view, QHelpEvent* event) {
  const QModelIndex index = view->indexAt(event->pos());
  // Off the cells the index is invalid and the text stays empty, which leads to the branch that
  // hides the tip.
  const QString text = index.isValid() ? index.data().toString() : QString();
  const QVariant font = index.data(Qt::FontRole);
  const QFontMetrics metrics = font.isValid() ? QFontMetrics(font.value<QFont>()) : view->fontMetrics();
  const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
  // With a focus margin of 2, `margin` is 3, and an 80-pixel column with grid lines leaves 80 - 1
  // - 6 = 73 pixels: text 73 wide gets no tip, text 74 wide does.
  const int room = view->columnWidth(index.column()) - (view->showGrid() ? 1 : 0) - 2 * margin;
  if (text.isEmpty() || metrics.horizontalAdvance(text) <= room) {
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  // Given the cell's rectangle, Qt takes the tip down once the pointer leaves that cell.
  QToolTip::showText(event->globalPos(), text, view->viewport(), view->visualRect(index));
  return true;
}

QVariant cellLook(const GridColumn& column, int role) {
  switch (role) {
    case Qt::TextAlignmentRole: return QVariant::fromValue(column.alignment | Qt::AlignVCenter);
    // An empty variant for a column without a colour leaves the background to the view's own
    // palette.
    case Qt::BackgroundRole: return column.background.isValid() ? QVariant(column.background) : QVariant();
    default: return {};
  }
}

QVariant columnTitle(const std::vector<GridColumn>& columns, int section, Qt::Orientation orientation, int role) {
  if (orientation != Qt::Horizontal || section < 0 || size_t(section) >= columns.size()) return {};
  const GridColumn& column = columns[size_t(section)];
  if (role == Qt::DisplayRole) return column.title;
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(column.titleAlignment | Qt::AlignVCenter);
  return {};
}

}  // namespace ui
