// The editable grid. Like the read-only grid its model holds nothing per row and reads every
// cell from the table when it is painted; one row more stands for a record being added. The
// open cell is the grid's own: its text reaches the table only through the store's
// conversions, and a refused text keeps the cell open.
#include "ui/edit_grid.h"

#include <algorithm>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTimer>

#include "store/dbf/field_codec.h"
#include "store/store_error.h"
#include "store/table.h"
#include "ui/dialogs.h"
#include "ui/grid_look.h"

namespace ui {

namespace {

QString q(const std::string& utf8) { return QString::fromStdString(utf8); }

bool isBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// Digits with an optional sign and blanks around: what a field without decimals takes.
bool isWholeNumber(std::string_view text) {
  size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
  if (b == std::string_view::npos) return false;
  text = text.substr(b, e - b + 1);
  if (text.front() == '+' || text.front() == '-') text.remove_prefix(1);
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The store's message names the field as the file does («BALANS»); the administrator knows it
// by its column's title.
std::string namedByTitle(std::string message, const std::string& fieldName, const std::string& title) {
  const std::string stored = "«" + fieldName + "»", shown = "«" + title + "»";
  for (size_t at = message.find(stored); at != std::string::npos; at = message.find(stored, at + shown.size()))
    message.replace(at, stored.size(), shown);
  return message;
}

// The store converts the text to the field's type; a number field without decimals takes a
// whole number only. A refusal names the column by its title.
void writeField(store::Table& t, const GridColumn& column, const std::string& text) {
  const std::string field = column.field.toStdString(), title = column.title.toStdString();
  int i = t.fieldIndex(field);
  if (i < 0) throw store::StoreError("В таблице нет поля «" + title + "».");
  const store::FieldInfo& f = t.fields()[size_t(i)];
  bool number = f.type == store::FieldType::Numeric || f.type == store::FieldType::Float;
  if (number && f.decimals == 0 && !isBlank(text) && !isWholeNumber(text))
    throw store::StoreError("«" + text + "» — не целое число (поле «" + title + "»).");
  // A value the field cannot hold whole is refused by the column's title, never cut.
  if (auto why = store::codec::widthRefusal(f, text, title)) throw store::StoreError(*why);
  try {
    t.setText(field, text);
  } catch (const store::StoreError& e) {
    throw store::StoreError(namedByTitle(e.what(), f.name, title));
  }
}

bool isMoveKey(int key) {
  return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
}

}  // namespace

class EditGridModel final : public TableGridModel {
 public:
  explicit EditGridModel(QObject* parent) : TableGridModel(parent) {}

  // Where the next record being added is shown; -1 for the end.
  void setInsertAt(int viewRow) { insertAt_ = viewRow; }
  int insertRow() const { return insertRow_; }
  // The row of the table's view a grid row shows; -1 for the record being added.
  int viewRow(int row) const {
    if (insertRow_ < 0 || row < insertRow_) return row;
    return row == insertRow_ ? -1 : row - 1;
  }
  int gridRow(int viewRow) const { return insertRow_ >= 0 && viewRow >= insertRow_ ? viewRow + 1 : viewRow; }

  bool shapeChanged() const override {
    return TableGridModel::shapeChanged() || (table_ && table_->isOpen() && inserting() != (insertRow_ >= 0));
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : viewRows_ + (insertRow_ >= 0 ? 1 : 0);
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (size_t(index.column()) < fields_.size() && fields_[size_t(index.column())] >= 0) f |= Qt::ItemIsEditable;
    return f;
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || size_t(index.column()) >= columns_.size()) return {};
    const GridColumn& column = columns_[size_t(index.column())];
    switch (role) {
      case Qt::DisplayRole: {
        QString text = cellText(index.row(), index.column());
        return column.display ? column.display(text) : text;
      }
      case Qt::EditRole: return cellText(index.row(), index.column());
      default: return cellLook(column, role);
    }
  }

 protected:
  void takeState() override {
    TableGridModel::takeState();
    insertRow_ = open_ && inserting() ? std::clamp(insertAt_ < 0 ? viewRows_ : insertAt_, 0, viewRows_) : -1;
    if (insertRow_ < 0) insertAt_ = -1;
  }

 private:
  bool inserting() const { return table_->state() == store::EditState::Insert; }

  QString cellText(int row, int column) const {
    // Nothing out of the table's view.
    if (!readable()) return {};
    int field = fields_[size_t(column)];
    if (field < 0) return {};
    int v = viewRow(row);
    if (v < 0) return inserting() ? q(table_->text(columns_[size_t(column)].field.toStdString())) : QString();
    if (v >= table_->recordCount()) return {};
    return q(table_->textAt(v, field));
  }

  int insertRow_ = -1;
  int insertAt_ = -1;
};

// Opens a plain line edit on a cell and tells the grid; writing the table is the grid's.
class CellDelegate final : public QStyledItemDelegate {
 public:
  explicit CellDelegate(EditGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    grid_->editorOpened(editor, index);
    return editor;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    static_cast<QLineEdit*>(editor)->setText(index.data(Qt::EditRole).toString());
  }
  void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
    grid_->editorClosing(editor);
    QStyledItemDelegate::destroyEditor(editor, index);
  }

 protected:
  // Enter, Tab and Esc as a delegate handles them; the focus leaving the cell is the grid's
  // business: a click on another cell is handled with the press, a box over the window keeps
  // the cell open, leaving the grid writes the cell.
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::FocusOut) return QStyledItemDelegate::eventFilter(object, event);
    auto reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return false;
    QWidget* now = QApplication::focusWidget();
    if (now && (now == grid_ || grid_->isAncestorOf(now))) return false;
    grid_->cellLeftGrid();
    return false;
  }

 private:
  EditGrid* grid_;
};

EditGrid::EditGrid(Dialogs& dialogs, QWidget* parent)
    : TableGrid(new EditGridModel(nullptr), false, parent), dialogs_(dialogs) {
  model_ = static_cast<EditGridModel*>(model());
  setItemDelegate(new CellDelegate(this));
  setEditTriggers(DoubleClicked | EditKeyPressed | AnyKeyPressed);
  setSelectionBehavior(SelectItems);  // one cell is edited at a time
  applyMetrics();
}

EditGrid::~EditGrid() = default;

void EditGrid::report(const std::exception& e) { dialogs_.error(this, q(e.what())); }

int EditGrid::rowOfCurrentRecord() const {
  store::Table* t = model_->table();
  if (!t || !t->isOpen()) return -1;
  if (t->state() == store::EditState::Insert) return model_->insertRow();
  int v = t->rowOfCurrent();
  return v < 0 ? -1 : model_->gridRow(v);
}

// --- the open cell

void EditGrid::editorOpened(QLineEdit* editor, const QModelIndex& index) {
  editor_ = editor;
  editorIndex_ = index;
}

void EditGrid::editorClosing(QWidget* editor) {
  if (editor == editor_) {
    editor_ = nullptr;
    editorIndex_ = QPersistentModelIndex();
  }
  if (editor == refused_) refused_ = nullptr;
}

bool EditGrid::writeCell() {
  store::Table* t = model_->table();
  if (!editor_ || !t || !t->isOpen() || !editorIndex_.isValid()) return true;
  const int row = editorIndex_.row(), column = editorIndex_.column();
  const QString text = editor_->text();
  if (text == model_->index(row, column).data(Qt::EditRole).toString()) return true;  // nothing typed
  const GridColumn& field = model_->columns()[size_t(column)];
  committing_ = true;
  bool ok = true;
  try {
    int v = model_->viewRow(row);
    if (v >= 0) {
      if (t->state() == store::EditState::Insert || t->rowOfCurrent() != v) {
        store::Bookmark target{t->recordAtRow(v)};
        t->checkBrowseMode();
        t->gotoBookmark(target);
      }
      t->edit();
    }
    writeField(*t, field, text.toStdString());
    model_->refresh();  // the write is a change of the view the grid has seen
  } catch (const std::exception& e) {
    ok = false;
    report(e);
  }
  committing_ = false;
  return ok;
}

bool EditGrid::commitCell() {
  if (!editor_) return true;
  if (!writeCell()) {
    QPointer<QLineEdit> editor = editor_;
    QTimer::singleShot(0, this, [editor] {
      if (editor) editor->setFocus();
    });
    return false;
  }
  QTableView::closeEditor(editor_, QAbstractItemDelegate::NoHint);
  return true;
}

void EditGrid::cellLeftGrid() {
  if (commitCell()) dropUnchangedInsert();
}

void EditGrid::commitData(QWidget* editor) {
  if (editor != editor_) return;
  if (committing_) {
    refused_ = editor;
    return;
  }
  refused_ = writeCell() ? nullptr : editor;
}

void EditGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  // Enter reaches here through a queued call: the cell may have been closed meanwhile.
  if (!editor || editor != editor_) return;
  if (editor == refused_) {
    // The refused text stays in the open cell until it is corrected or abandoned with Esc.
    refused_ = nullptr;
    QPointer<QWidget> e = editor;
    QTimer::singleShot(0, this, [e] {
      if (e) e->setFocus();
    });
    return;
  }
  QTableView::closeEditor(editor, hint);
}

// --- moving between rows

void EditGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);  // writes and closes a cell left open
  if (following() || !current.isValid()) return;
  if (editor_) {
    // A cell that refused its text holds the cursor.
    if (editorIndex_.row() != current.row() || editorIndex_.column() != current.column()) {
      QPersistentModelIndex back = editorIndex_;
      QTimer::singleShot(0, this, [this, back] {
        if (!back.isValid()) return;
        setFollowing(true);
        selectionModel()->setCurrentIndex(back, QItemSelectionModel::ClearAndSelect);
        setFollowing(false);
      });
    }
    return;
  }
  if (previous.isValid() && previous.row() == current.row()) return;
  moveTableTo(current.row());
}

void EditGrid::moveTableTo(int row) {
  store::Table* t = model_->table();
  if (!t || !t->isOpen()) return;
  if (model_->stale()) return scheduleSync();  // the row names some other record now
  int v = model_->viewRow(row);
  if (v < 0 || v >= t->recordCount()) return;  // the record being added is current already
  if (t->state() == store::EditState::Browse && t->rowOfCurrent() == v) return;
  try {
    store::Bookmark target{t->recordAtRow(v)};
    t->checkBrowseMode();  // the row left is written, or dropped when nothing was typed in it
    t->gotoBookmark(target);
  } catch (const std::exception& e) {
    report(e);
  }
  scheduleSync();  // the post may have moved rows; a refused post puts the cursor back
}

void EditGrid::startInsert(bool atEnd) {
  store::Table* t = model_->table();
  if (!t || !t->isOpen()) return;
  if (editor_ && !commitCell()) return;
  try {
    t->checkBrowseMode();  // the row left is written first
    model_->setInsertAt(atEnd ? -1 : std::max(t->rowOfCurrent(), 0));  // or before the current record
    t->append();
  } catch (const std::exception& e) {
    report(e);
  }
  sync();
}

void EditGrid::insertRecord() { startInsert(false); }

void EditGrid::appendRecord() { startInsert(true); }

void EditGrid::deleteCurrent() {
  store::Table* t = model_->table();
  if (!t || !t->isOpen() || editor_) return;
  bool inserting = t->state() == store::EditState::Insert;
  if (!inserting && (t->isEmpty() || !t->currentRecord())) return;
  if (!dialogs_.confirmDeletionOkCancel(this, QStringLiteral("Delete record?"))) return;
  try {
    t->deleteRecord();  // a record being added is only dropped
  } catch (const std::exception& e) {
    report(e);
  }
  sync();
}

void EditGrid::cancelRecord() {
  if (editor_) QTableView::closeEditor(editor_, QAbstractItemDelegate::RevertModelCache);
  store::Table* t = model_->table();
  if (t && t->isOpen()) t->cancel();
  sync();
}

void EditGrid::dropUnchangedInsert() {
  store::Table* t = model_->table();
  if (!t || !t->isOpen() || t->state() != store::EditState::Insert || t->modified()) return;
  t->cancel();
  scheduleSync();
}

// --- keys, mouse and focus

void EditGrid::keyPressEvent(QKeyEvent* event) {
  store::Table* t = model_->table();
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  const bool pending = t && t->isOpen() && t->state() != store::EditState::Browse;
  switch (event->key()) {
    case Qt::Key_Delete:
      if (mods == Qt::ControlModifier && !editor_) return deleteCurrent();
      break;
    case Qt::Key_Insert:
      if (mods == Qt::NoModifier && !editor_) return insertRecord();
      break;
    case Qt::Key_Escape:
      if (!editor_ && pending) return cancelRecord();
      event->ignore();  // Esc on an unchanged row belongs to the window
      return;
    case Qt::Key_Down:
      if (mods == Qt::NoModifier && currentIndex().row() == model_->rowCount() - 1) {
        if (editor_ && !commitCell()) return;
        if (t && t->isOpen() && t->state() == store::EditState::Insert && !t->modified()) return;
        return appendRecord();
      }
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (!editor_ && currentIndex().isValid()) {
        edit(currentIndex());
        return;
      }
      break;
    default:
      break;
  }
  if (editor_ && isMoveKey(event->key()) && !commitCell()) return;
  TableGrid::keyPressEvent(event);
}

void EditGrid::mousePressEvent(QMouseEvent* event) {
  if (editor_) {
    QModelIndex at = indexAt(event->position().toPoint());
    if (at != QModelIndex(editorIndex_) && !commitCell()) {
      event->accept();  // the refused cell keeps the cursor
      return;
    }
  }
  TableGrid::mousePressEvent(event);
}

void EditGrid::focusOutEvent(QFocusEvent* event) {
  TableGrid::focusOutEvent(event);
  if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
  QWidget* now = QApplication::focusWidget();
  if (now && isAncestorOf(now)) return;  // into a cell of its own
  dropUnchangedInsert();
}

// A closing window takes the open cell's text into the record (which stays unposted for the
// window's owner) and drops an empty new row.
void EditGrid::hideEvent(QHideEvent* event) {
  if (editor_) {
    writeCell();
    QTableView::closeEditor(editor_, QAbstractItemDelegate::NoHint);
  }
  dropUnchangedInsert();
  TableGrid::hideEvent(event);
}

}  // namespace ui
