// The data grid. Its model holds nothing per row: every cell is read from the table when the
// view paints it, so a hundred thousand cassettes cost no more than one screen of them.
#include "ui/data_grid.h"
#include "ui/grid_look.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QTimer>

#include "store/store_error.h"
#include "store/table.h"

namespace ui {

GridColumn pixelColumn(const char* field, const char* title, int widthPixels, bool centred, bool titleCentred) {
  const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
  return GridColumn{.field = QString::fromLatin1(field),
                    .title = QString::fromUtf8(title),
                    .widthPixels = widthPixels,
                    .alignment = centred ? Qt::Alignment(Qt::AlignCenter) : left,
                    .titleAlignment = titleCentred ? Qt::Alignment(Qt::AlignCenter) : left};
}

class GridModel final : public QAbstractTableModel {
 public:
  explicit GridModel(QObject* parent) : QAbstractTableModel(parent) {}

  void setSource(store::Table* table, std::vector<GridColumn> columns) {
    beginResetModel();
    table_ = table;
    columns_ = std::move(columns);
    takeState();
    endResetModel();
  }
  store::Table* table() const { return table_; }
  const std::vector<GridColumn>& columns() const { return columns_; }

  // What changed since the model last looked at the table.
  bool shapeChanged() const {
    if (!table_) return false;
    bool open = table_->isOpen();
    return open != open_ || (open ? table_->recordCount() : 0) != rows_;
  }
  bool stale() const { return table_ && (table_->viewGeneration() != generation_ || shapeChanged()); }

  // A new shape (rows added or gone, the table opened or closed) resets the model; the same
  // number of rows only repaints what is on screen.
  void refresh() {
    if (!table_) return;
    if (shapeChanged()) {
      beginResetModel();
      takeState();
      endResetModel();
    } else if (table_->viewGeneration() != generation_) {
      generation_ = table_->viewGeneration();
      if (rows_ > 0 && !columns_.empty())
        emit dataChanged(index(0, 0), index(rows_ - 1, int(columns_.size()) - 1));
    }
  }

  void setOnStale(std::function<void()> f) { onStale_ = std::move(f); }

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : int(columns_.size());
  }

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

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    return columnTitle(columns_, section, orientation, role);
  }

 private:
  void takeState() {
    open_ = table_ && table_->isOpen();
    rows_ = open_ ? table_->recordCount() : 0;
    generation_ = table_ ? table_->viewGeneration() : 0;
    fields_.clear();
    for (const GridColumn& c : columns_)
      fields_.push_back(open_ ? table_->fieldIndex(c.field.toStdString()) : -1);
  }

  QString cellText(int row, int column) const {
    // The table may have changed since the last refresh (a window closed or filtered it
    // before the grid looked): show nothing out of its view, and catch up soon.
    if (!table_ || !open_ || !table_->isOpen()) return {};
    if (table_->viewGeneration() != generation_ && onStale_) onStale_();
    if (row < 0 || row >= table_->recordCount()) return {};
    int field = fields_[size_t(column)];
    QString text = field < 0 ? QString() : QString::fromStdString(table_->textAt(row, field));
    const GridColumn& c = columns_[size_t(column)];
    return c.display ? c.display(text) : text;
  }

  store::Table* table_ = nullptr;
  std::vector<GridColumn> columns_;
  std::vector<int> fields_;  // field index of each column in the open table, -1 if missing
  bool open_ = false;
  int rows_ = 0;
  uint64_t generation_ = 0;
  std::function<void()> onStale_;
};

namespace {
// How often a visible grid looks at its table; a look costs a few comparisons.
constexpr int kSyncIntervalMs = 100;
}  // namespace

DataGrid::DataGrid(QWidget* parent)
    : QTableView(parent), model_(new GridModel(this)), timer_(new QTimer(this)) {
  setModel(model_);
  model_->setOnStale([this] { scheduleSync(); });
  setEditTriggers(NoEditTriggers);
  setUpGridView(this);
  applyMetrics();

  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) { onCurrentRowChanged(current); });
  timer_->setInterval(kSyncIntervalMs);
  connect(timer_, &QTimer::timeout, this, &DataGrid::sync);
}

DataGrid::~DataGrid() = default;

void DataGrid::bind(store::Table* table, std::vector<GridColumn> columns) {
  following_ = true;
  model_->setSource(table, std::move(columns));
  following_ = false;
  applyMetrics();
  followCurrent();
}

store::Table* DataGrid::table() const { return model_->table(); }

void DataGrid::sync() {
  syncQueued_ = false;
  if (!model_->table()) return;
  if (model_->stale()) {
    following_ = true;
    model_->refresh();
    following_ = false;
  }
  followCurrent();
}

void DataGrid::scheduleSync() {
  if (syncQueued_) return;
  syncQueued_ = true;
  QTimer::singleShot(0, this, &DataGrid::sync);
}

void DataGrid::followCurrent() {
  store::Table* t = model_->table();
  int row = t && t->isOpen() ? t->rowOfCurrent() : -1;
  if (row >= model_->rowCount()) row = -1;
  QModelIndex current = currentIndex();
  bool selected = row >= 0 && selectionModel()->isRowSelected(row, {});
  if (current.isValid() ? current.row() == row && selected : row < 0) return;
  following_ = true;
  ui::moveToRow(this, row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  following_ = false;
}

void DataGrid::onCurrentRowChanged(const QModelIndex& current) {
  if (following_) return;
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

void DataGrid::applyMetrics() { applyGridMetrics(this, model_->columns()); }

void DataGrid::showEvent(QShowEvent* event) {
  QTableView::showEvent(event);
  sync();
  timer_->start();
}

void DataGrid::hideEvent(QHideEvent* event) {
  timer_->stop();
  QTableView::hideEvent(event);
}

void DataGrid::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  if (event->type() == QEvent::FontChange) applyMetrics();
}

// Free text cut at the end of its column shows whole in a tip.
bool DataGrid::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) return showCutCellText(this, static_cast<QHelpEvent*>(event));
  return QTableView::viewportEvent(event);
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
  QTableView::keyPressEvent(event);
}

// Only the window's quick search moves the current record by typing.
void DataGrid::keyboardSearch(const QString&) {}

void DataGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) emit recordActivated();
}

}  // namespace ui
