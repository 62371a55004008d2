// A grid over a table object whose cells can be typed into, beside the read-only DataGrid and
// described by the same columns: a typed value goes into the record (converted to the
// field's type, or refused with the store's message while the cell stays open), the record
// is posted when the cursor leaves its row, Insert and moving down from the last row add a
// record, Ctrl+Delete deletes one after a question.
#pragma once

#include <vector>

#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPointer>

#include "ui/table_grid.h"

namespace ui {

class Dialogs;
class EditGridModel;

class EditGrid : public TableGrid {
  Q_OBJECT
 public:
  explicit EditGrid(Dialogs& dialogs, QWidget* parent = nullptr);
  ~EditGrid() override;

  // sync() catches up with the table's view and puts the cursor on its current record (or on
  // the record being added); never while a cell is open.

  bool isEditingCell() const { return editor_ != nullptr; }
  QLineEdit* cellEditor() const { return editor_; }
  // Writes the text of the open cell into the record and closes the cell; false, the cell
  // still open, when the field refused it (the message has been shown).
  bool commitCell();

  // What Insert, Down on the last row, Ctrl+Delete and Esc do.
  void insertRecord();  // an empty row before the current one
  void appendRecord();  // an empty row at the end
  void deleteCurrent();  // after the question "Delete record?"
  void cancelRecord();  // drops the changes of the current row, or the row being added

 protected:
  void commitData(QWidget* editor) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool maySync() const override { return editor_ == nullptr; }
  int rowOfCurrentRecord() const override;

 private:
  friend class CellDelegate;
  void editorOpened(QLineEdit* editor, const QModelIndex& index);
  void editorClosing(QWidget* editor);
  // The focus went from the open cell to somewhere outside the grid.
  void cellLeftGrid();
  bool writeCell();
  void moveTableTo(int row);
  void startInsert(bool atEnd);
  void dropUnchangedInsert();
  void report(const std::exception& e);

  Dialogs& dialogs_;
  EditGridModel* model_;
  QPointer<QLineEdit> editor_;
  QPersistentModelIndex editorIndex_;
  QWidget* refused_ = nullptr;  // the cell whose text was just refused stays open
  bool committing_ = false;
};

}  // namespace ui
