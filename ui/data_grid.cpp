// The data grid. Its model holds nothing per row: every cell is read from the table when the
// view paints it, so a hundred thousand cassettes cost no more than one screen of them.
#include "ui/data_grid.h"

#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>

#include "store/store_error.h"
#include "store/table.h"
#include "ui/grid_look.h"

namespace ui {

class GridModel final : public TableGridModel {
 public:
  explicit GridModel(QObject* parent) : TableGridModel(parent) {}

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : viewRows_; }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || size_t(index.column()) >= columns_.size()) return {};
    const GridColumn& column = columns_[size_t(index.column())];
    switch (role) {
      case Qt::DisplayRole: return cellText(index.row(), index.column());
      default: return cellLook(column, role);
    }
  }

 private:
  QString cellText(int row, int column) const {
    // Nothing out of the table's view.
    if (!readable()) return {};
    if (row < 0 || row >= table_->recordCount()) return {};
    int field = fields_[size_t(column)];
    QString text = field < 0 ? QString() : QString::fromStdString(table_->textAt(row, field));
    const GridColumn& c = columns_[size_t(column)];
    return c.display ? c.display(text) : text;
  }
};

DataGrid::DataGrid(QWidget* parent) : TableGrid(new GridModel(nullptr), true, parent) {
  model_ = static_cast<GridModel*>(model());
  setEditTriggers(NoEditTriggers);
  applyMetrics();

  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) { onCurrentRowChanged(current); });
}

DataGrid::~DataGrid() = default;

void DataGrid::onCurrentRowChanged(const QModelIndex& current) {
  if (following()) return;
  store::Table* t = model_->table();
  if (!t || !t->isOpen() || !current.isValid()) return;
  // A row of a view that has changed meanwhile names some other record: catch up instead.
  if (model_->stale()) return scheduleSync();
  if (current.row() == t->rowOfCurrent()) return;
  try {
    t->gotoRow(current.row());
  } catch (const store::StoreError& e) {
    if (isSignalConnected(QMetaMethod::fromSignal(&DataGrid::storeFailed)))
      emit storeFailed(QString::fromStdString(e.what()));
    else
      qWarning("DataGrid: %s", e.what());  // a window that forgot to listen still leaves a trace
  }
  scheduleSync();  // a post on the way may have changed the view; and a failed move snaps back
}

// Enter opens the row only where the window acts on it; elsewhere it goes on to the window,
// whose default button answers.
void DataGrid::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (currentIndex().isValid() && isSignalConnected(QMetaMethod::fromSignal(&DataGrid::recordActivated))) {
      emit recordActivated();
      return;
    }
    event->ignore();
    return;
  }
  TableGrid::keyPressEvent(event);
}

void DataGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  TableGrid::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) emit recordActivated();
}

}  // namespace ui
