// The look the read-only grid and the editable grid share: row and column sizes from the
// font and the columns, titles, alignment and background of the cells.
#pragma once

#include <vector>

#include <QItemSelectionModel>
#include <QVariant>

#include "ui/table_grid.h"

class QHelpEvent;
class QTableView;

namespace ui {

// One row per record, whole-row selection, fixed row heights (smooth at any row count), text
// too long for its column cut at its end.
void setUpGridView(QTableView* view);
// Row height from the font, column widths from the columns.
void applyGridMetrics(QTableView* view, const std::vector<GridColumn>& columns);
// Makes `row` (none for -1) the view's current row, in the column it was in, and scrolls to it.
void moveToRow(QTableView* view, int row, QItemSelectionModel::SelectionFlags flags);
// For the tool-tip event of a grid's viewport: the whole text of the cell under the pointer
// when its column cuts it, nothing for a cell shown whole.
bool showCutCellText(QTableView* view, QHelpEvent* event);
// A cell's alignment and background; nothing for other roles.
QVariant cellLook(const GridColumn& column, int role);
// A column title and its alignment; nothing for other sections and roles.
QVariant columnTitle(const std::vector<GridColumn>& columns, int section, Qt::Orientation orientation, int role);

}  // namespace ui
