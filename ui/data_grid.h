// A read-only grid over a table object: it shows the table's current view (order, filter,
// range), follows its current record, and makes a chosen row the current record.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QColor>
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

class GridModel;

class DataGrid : public QTableView {  // read-only, whole-row selection
  Q_OBJECT
 public:
  explicit DataGrid(QWidget* parent = nullptr);
  ~DataGrid() override;

  void bind(store::Table* table, std::vector<GridColumn> columns);
  store::Table* table() const;
  // Refreshes when the table's view changed (viewGeneration, open/closed, record count) and
  // puts the selection on the current record. Cheap when nothing changed. Also run by itself
  // on show and on a short timer while visible, so windows need not call it, but may.
  void sync();

 signals:
  // A double click on a row, or Enter where a window listens (elsewhere Enter goes on to the
  // window and its default button).
  void recordActivated();
  // Choosing a row first posts a pending edit of the table; when that fails the row stays
  // where it was and the store's message comes here, for the window to show.
  void storeFailed(const QString& message);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyboardSearch(const QString& search) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void followCurrent();
  void onCurrentRowChanged(const QModelIndex& current);
  void applyMetrics();
  void scheduleSync();

  GridModel* model_;
  QTimer* timer_;
  bool following_ = false;  // the grid itself is moving its selection
  bool syncQueued_ = false;
};

}  // namespace ui
