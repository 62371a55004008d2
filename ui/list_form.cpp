// Every store error of the list windows is shown in the error box, and the handler ends.
#include "ui/list_form.h"

#include <QLineEdit>

#include "ui/data_grid.h"
#include "ui/dialogs.h"
#include "ui/quick_search.h"

namespace ui {

ListForm::ListForm(Dialogs& dialogs, QWidget* parent) : ModalForm(parent), dialogs_(dialogs) {}

void ListForm::setUpList(store::Table& table, DataGrid* grid, QLineEdit* searchBox, ListSetup setup) {
  table_ = &table;
  grid_ = grid;
  // Stored before the search is wired up: the callback reads setup_ through `this` when it runs,
  // by which time the parameter has been moved from. The other list methods use these pointers
  // unchecked, so this must run first.
  setup_ = std::move(setup);
  quickSearch_ = new QuickSearch(grid, searchBox, [this](const QString& text) { setup_.onSearch(text); });
  connect(grid, &DataGrid::storeFailed, this, [this](const QString& message) { dialogs_.error(this, message); });
}

void ListForm::showStoreError(const std::exception& e) { dialogs_.error(this, QString::fromStdString(e.what())); }

bool ListForm::showView(const ListView& view, const std::function<void()>& between) {
  bool ok = true;
  try {
    setListView(*table_, setup_.keyField, view, between);
  } catch (const std::exception& e) {
    showStoreError(e);
    ok = false;
  }
  // Runs after a failure too, since the view may have been changed in part and the grid must show
  // where the table now stands.
  grid_->sync();
  grid_->setFocus();
  return ok;
}

void ListForm::searchList(const QString& text) {
  try {
    table_->open();
    // Partial and caseless: "ab" finds "Abc".
    if (!table_->locate(setup_.searchField, store::Value::text(text.toStdString()),
                        {.caseInsensitive = true, .partialKey = true}))
      dialogs_.information(this, setup_.notFound);
  } catch (const std::exception& e) {
    showStoreError(e);
  }
  grid_->sync();
}

void ListForm::deleteCurrent() {
  try {
    table_->open();
    if (table_->isEmpty() || !table_->currentRecord()) return;  // nothing to name, nothing to delete
    QString key = QString::fromStdString(table_->text(setup_.keyField));
    // A refusal returns before the delete and the sync, with the table still on its record.
    if (!dialogs_.confirmDeletion(this, setup_.deleteQuestion + key)) return;
    table_->deleteRecord();
  } catch (const std::exception& e) {
    showStoreError(e);
  }
  grid_->sync();
}

// `mark` is the caller's variable, so what is stored in it while the editor is up decides which
// record is returned to. If the table cannot be prepared, neither the editor nor `resort` runs.
void ListForm::editInEditor(ModalForm& editor, store::Bookmark& mark, const std::function<void()>& resort) {
  try {
    table_->open();
    table_->setOrder("");
    mark = table_->bookmark();
  } catch (const std::exception& e) {
    showStoreError(e);
    return;
  }
  editor.showModal();
  try {
    // Opened again because the table may have been closed while the editor was up.
    table_->open();
    table_->gotoBookmark(mark);
  } catch (const std::exception& e) {
    showStoreError(e);
  }
  // Runs even when the return to the record failed; the grid is not synced here, so that is left
  // to `resort`.
  resort();
}

bool ListForm::quickSearchKey(QKeyEvent* event) { return quickSearch_->keyPress(event); }

void ListForm::abandonSearch() { quickSearch_->abandon(); }

}  // namespace ui
