// The grids' shared model state and their sync with the table.
#include "ui/table_grid.h"

#include <QEvent>
#include <QHelpEvent>
#include <QTimer>

#include "store/table.h"
#include "ui/grid_look.h"

namespace ui {

namespace {
// How often a visible grid looks at its table; a look costs a few comparisons.
constexpr int kSyncIntervalMs = 100;
}  // namespace

// The width goes in as pixels, so widthChars keeps its default of 10. The field name is read as
// Latin-1 and the title as UTF-8, so only the title may hold Cyrillic.
GridColumn pixelColumn(const char* field, const char* title, int widthPixels, bool centred, bool titleCentred) {
  const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
  return GridColumn{.field = QString::fromLatin1(field),
                    .title = QString::fromUtf8(title),
                    .widthPixels = widthPixels,
                    .alignment = centred ? Qt::Alignment(Qt::AlignCenter) : left,
                    .titleAlignment = titleCentred ? Qt::Alignment(Qt::AlignCenter) : left};
}

// --- the model

void TableGridModel::setSource(store::Table* table, std::vector<GridColumn> columns) {
  beginResetModel();
  table_ = table;
  columns_ = std::move(columns);
  // Runs after both assignments, because it looks up the new columns' fields in the new table, and
  // inside the reset, so that views never pair the new columns with old field indexes.
  takeState();
  endResetModel();
}

bool TableGridModel::shapeChanged() const {
  if (!table_) return false;
  bool open = table_->isOpen();
  // A closed table counts as 0 rows and is not asked for its record count.
  return open != open_ || (open ? table_->recordCount() : 0) != viewRows_;
}

bool TableGridModel::stale() const {
  return table_ && (table_->viewGeneration() != generation_ || shapeChanged());
}

void TableGridModel::refresh() {
  if (!table_) return;
  if (shapeChanged()) {
    beginResetModel();
    takeState();
    endResetModel();
  } else if (table_->viewGeneration() != generation_) {
    // Stored before the signal, so that cells read in answer to it no longer find the view changed
    // and ask for another sync.
    generation_ = table_->viewGeneration();
    int rows = rowCount();
    if (rows > 0 && !columns_.empty()) emit dataChanged(index(0, 0), index(rows - 1, int(columns_.size()) - 1));
  }
}

QVariant TableGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  return columnTitle(columns_, section, orientation, role);
}

void TableGridModel::takeState() {
  open_ = table_ && table_->isOpen();
  viewRows_ = open_ ? table_->recordCount() : 0;
  generation_ = table_ ? table_->viewGeneration() : 0;
  fields_.clear();
  // Rebuilt in column order, so fields_[i] belongs to columns_[i]; with no open table each entry
  // is -1.
  for (const GridColumn& c : columns_) fields_.push_back(open_ ? table_->fieldIndex(c.field.toStdString()) : -1);
}

bool TableGridModel::readable() const {
  // The table may have changed since the last refresh (a window closed or filtered it before
  // the grid looked): a closed one shows nothing.
  if (!table_ || !open_ || !table_->isOpen()) return false;
  // Only reports the change: a model reset here would come in the middle of the read that a view
  // is making.
  if (table_->viewGeneration() != generation_ && onStale_) onStale_();
  return true;
}

// --- the view

TableGrid::TableGrid(TableGridModel* model, bool wholeRows, QWidget* parent)
    : QTableView(parent), model_(model), timer_(new QTimer(this)), wholeRows_(wholeRows) {
  // The grid owns the model from here on, so the callback below, which captures the grid, is held
  // by the grid's own child.
  model_->setParent(this);
  setModel(model_);
  model_->setOnStale([this] { scheduleSync(); });
  setUpGridView(this);
  timer_->setInterval(kSyncIntervalMs);
  connect(timer_, &QTimer::timeout, this, &TableGrid::sync);
}

void TableGrid::bind(store::Table* table, std::vector<GridColumn> columns) {
  following_ = true;
  model_->setSource(table, std::move(columns));
  following_ = false;
  applyMetrics();
  followCurrent();
}

store::Table* TableGrid::table() const { return model_->table(); }

void TableGrid::sync() {
  // Cleared before the early return too; otherwise a sync refused by maySync would block every
  // later scheduleSync.
  syncQueued_ = false;
  if (!model_->table() || !maySync()) return;
  if (model_->stale()) {
    following_ = true;
    model_->refresh();
    following_ = false;
  }
  followCurrent();
}

void TableGrid::scheduleSync() {
  // One paint may read many stale cells and call this for each; the flag turns them into one sync,
  // run from the event loop after the paint.
  if (syncQueued_) return;
  syncQueued_ = true;
  QTimer::singleShot(0, this, &TableGrid::sync);
}

int TableGrid::rowOfCurrentRecord() const {
  store::Table* t = model_->table();
  return t && t->isOpen() ? t->rowOfCurrent() : -1;
}

void TableGrid::followCurrent() {
  int row = rowOfCurrentRecord();
  if (row >= model_->rowCount()) row = -1;
  QModelIndex current = currentIndex();
  // A whole-row grid also puts back a selection lost meanwhile.
  bool marked = current.isValid() && current.row() == row && (!wholeRows_ || selectionModel()->isRowSelected(row, {}));
  // With a cursor, stops if it already marks the row; without one, stops if there is no row to go
  // to. Cursor on row 5 and record on row 7: it moves. Cursor on row 5 and no record: it goes on
  // with row -1.
  if (current.isValid() ? marked : row < 0) return;
  following_ = true;
  QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
  if (wholeRows_) flags |= QItemSelectionModel::Rows;
  ui::moveToRow(this, row, flags);
  following_ = false;
}

void TableGrid::applyMetrics() { applyGridMetrics(this, model_->columns()); }

void TableGrid::showEvent(QShowEvent* event) {
  QTableView::showEvent(event);
  // Catches up at once instead of waiting for the first tick, 100 ms later.
  sync();
  timer_->start();
}

void TableGrid::hideEvent(QHideEvent* event) {
  timer_->stop();
  QTableView::hideEvent(event);
}

void TableGrid::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  // Column widths given in characters depend on the font.
  if (event->type() == QEvent::FontChange) applyMetrics();
}

// Free text cut at the end of its column shows whole in a tip.
bool TableGrid::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) return showCutCellText(this, static_cast<QHelpEvent*>(event));
  return QTableView::viewportEvent(event);
}

void TableGrid::keyboardSearch(const QString&) {}

}  // namespace ui
