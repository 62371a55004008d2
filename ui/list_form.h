// What the two list windows (the cassette catalogue and the client list) share: a grid over
// one table with the quick search on one field, the views of their radio groups that keep
// the current record, the administrator's delete with its question, and the trip to the
// record's editor and back. The windows differ in their field, their messages and their
// published operations.
#pragma once

#include <functional>
#include <string>

#include <QString>

#include "store/table.h"
#include "ui/list_view.h"
#include "ui/modal_form.h"

class QLineEdit;

namespace ui {

class DataGrid;
class Dialogs;
class QuickSearch;

struct ListSetup {
  std::string keyField;     // names a record: kept across views, named in the delete question
  std::string searchField;  // the quick search finds the first record beginning with the text
  QString notFound;         // said when it finds none
  QString deleteQuestion;   // asked before a delete, followed by the record's key
  // Enter in the search box: the window keeps the text and runs its search operation.
  std::function<void(const QString&)> onSearch;
};

class ListForm : public ModalForm {
  Q_OBJECT
 public:
  ListForm(Dialogs& dialogs, QWidget* parent);

 protected:
  // Once the window has made its grid and its hidden search box.
  void setUpList(store::Table& table, DataGrid* grid, QLineEdit* searchBox, ListSetup setup);

  // Sets the view (see setListView), then the grid follows and takes the focus. False when
  // the store refused; its message has been shown.
  bool showView(const ListView& view, const std::function<void()>& between = {});
  // The first record of the view whose search field begins with the text, any letter case;
  // says when there is none and the current record stays.
  void searchList(const QString& text);
  // Asks the delete question for the current record and deletes it on Yes. An empty view
  // asks nothing.
  void deleteCurrent();
  // Shows the editor over the table in stored order, marking where the list was; afterwards
  // the list returns to that record (or the one the editor wrote) and `resort` sets the view.
  void editInEditor(ModalForm& editor, store::Bookmark& mark, const std::function<void()>& resort);

  bool quickSearchKey(QKeyEvent* event);
  void abandonSearch();
  void showStoreError(const std::exception& e);

 private:
  Dialogs& dialogs_;
  store::Table* table_ = nullptr;
  DataGrid* grid_ = nullptr;
  QuickSearch* quickSearch_ = nullptr;
  ListSetup setup_;
};

}  // namespace ui
