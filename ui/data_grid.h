// A read-only grid over a table object: it shows the table's current view (order, filter,
// range), follows its current record, and makes a chosen row the current record.
#pragma once

#include "ui/table_grid.h"

namespace ui {

class GridModel;

class DataGrid : public TableGrid {  // read-only, whole-row selection
  Q_OBJECT
 public:
  explicit DataGrid(QWidget* parent = nullptr);
  ~DataGrid() override;

 signals:
  // A double click on a row, or Enter where a window listens (elsewhere Enter goes on to the
  // window and its default button).
  void recordActivated();
  // Choosing a row first posts a pending edit of the table; when that fails the row stays
  // where it was and the store's message comes here, for the window to show.
  void storeFailed(const QString& message);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void onCurrentRowChanged(const QModelIndex& current);

  GridModel* model_;
};

}  // namespace ui
