// Shared by ui/data_grid.cpp and ui/edit_grid.cpp.
#include "ui/grid_look.h"

#include <QHeaderView>
#include <QTableView>

namespace ui {

void setUpGridView(QTableView* view) {
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setTabKeyNavigation(false);
  view->setWordWrap(false);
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
  for (size_t i = 0; i < columns.size(); ++i) {
    const GridColumn& c = columns[i];
    view->setColumnWidth(int(i), c.widthPixels > 0 ? c.widthPixels : c.widthChars * metrics.averageCharWidth() + 6);
  }
}

void moveToRow(QTableView* view, int row, QItemSelectionModel::SelectionFlags flags) {
  if (row < 0) {
    view->selectionModel()->clear();
    return;
  }
  QModelIndex current = view->currentIndex();
  QModelIndex index = view->model()->index(row, current.isValid() ? current.column() : 0);
  view->selectionModel()->setCurrentIndex(index, flags);
  view->scrollTo(index);
}

QVariant cellLook(const GridColumn& column, int role) {
  switch (role) {
    case Qt::TextAlignmentRole: return QVariant::fromValue(column.alignment | Qt::AlignVCenter);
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
