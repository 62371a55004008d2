// What the read-only grid and the editable grid share over a table object: the columns, a
// model that reads every cell from the table when it is painted, and the sync that keeps the
// grid on the table's view and follows its current record while the grid is visible.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <QAbstractTableModel>
#include <QColor>
#include <QItemSelectionModel>
#include <QString>
#include <QTableView>

class QTimer;

namespace store {
class Table;
}

namespace ui {

struct GridColumn {
  QString field;        // table field, any case
  QString title;        // column header
  int widthChars = 10;  // width in average characters of the grid's font
  std::function<QString(const QString&)> display = {};  // e.g. a fixed mask for passwords
  int widthPixels = 0;  // when set, the width in pixels instead of characters
  Qt::Alignment alignment = Qt::AlignLeft;
  Qt::Alignment titleAlignment = Qt::AlignLeft;
  QColor background = {};  // invalid: the grid's own
};

// A column `widthPixels` wide with a centred title; its values centred or to the left.
GridColumn pixelColumn(const char* field, const char* title, int widthPixels, bool centred = false,
                       bool titleCentred = true);

// A model that holds nothing per row: it remembers only the shape of the view it last saw
// (open or closed, the number of records, the view's generation) to tell when it is stale.
class TableGridModel : public QAbstractTableModel {
 public:
  explicit TableGridModel(QObject* parent) : QAbstractTableModel(parent) {}

  void setSource(store::Table* table, std::vector<GridColumn> columns);
  store::Table* table() const { return table_; }
  const std::vector<GridColumn>& columns() const { return columns_; }
  // Called when a cell is read from a view that changed since the last refresh.
  void setOnStale(std::function<void()> f) { onStale_ = std::move(f); }

  // What changed since the model last looked at the table.
  virtual bool shapeChanged() const;
  bool stale() const;
  // A new shape (rows added or gone, the table opened or closed) resets the model; the same
  // number of rows only repaints what is on screen.
  void refresh();

  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : int(columns_.size());
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 protected:
  // The state the model keeps of the table; a model that shows more adds its own after.
  virtual void takeState();
  // True when the table can be read for a cell; a view changed since the last refresh is
  // still read, and the grid catches up soon.
  bool readable() const;

  store::Table* table_ = nullptr;
  std::vector<GridColumn> columns_;
  std::vector<int> fields_;  // field index of each column in the open table, -1 if missing
  bool open_ = false;
  int viewRows_ = 0;
  uint64_t generation_ = 0;

 private:
  std::function<void()> onStale_;
};

// The view over such a model: bound to a table, it catches up with the table's view and puts
// its cursor on the current record on show, on a short timer while visible and when a cell
// read found the view changed.
class TableGrid : public QTableView {
  Q_OBJECT
 public:
  void bind(store::Table* table, std::vector<GridColumn> columns);
  store::Table* table() const;
  // Refreshes when the table's view changed and puts the cursor on the current record. Cheap
  // when nothing changed; windows need not call it, but may.
  void sync();

 protected:
  // `wholeRows`: the grid marks the whole row of the current record (else only its cell).
  TableGrid(TableGridModel* model, bool wholeRows, QWidget* parent);

  // False while the grid must not move under the user (the editable grid's open cell).
  virtual bool maySync() const { return true; }
  // The grid row of the table's current record; -1 for none.
  virtual int rowOfCurrentRecord() const;
  void scheduleSync();
  void followCurrent();
  void applyMetrics();
  // True while the grid itself moves its cursor: its own moves are not the user's.
  bool following() const { return following_; }
  void setFollowing(bool following) { following_ = following; }

  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  // Only the windows' quick searches move the current record by typing.
  void keyboardSearch(const QString& search) override;

 private:
  TableGridModel* model_;
  QTimer* timer_;
  const bool wholeRows_;
  bool following_ = false;
  bool syncQueued_ = false;
};

}  // namespace ui
