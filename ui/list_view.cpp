// Shared by the cassette catalogue and the client list.
#include "ui/list_view.h"

#include "store/table.h"

namespace ui {

void setListView(store::Table& table, std::string_view keyField, const ListView& view,
                 const std::function<void()>& between) {
  table.open();
  // Read before the range, order and filter change, as these can move the current record. An empty
  // table gives an empty key, which skips the search below and goes straight to the first record.
  std::string key = table.isEmpty() ? std::string() : table.text(keyField);
  table.cancelRange();
  table.setOrder(view.order);
  table.setCaseInsensitiveFilter(true);
  if (view.filter.empty()) {
    table.setFiltered(false);
  } else {
    table.setFilterText(view.filter);
    table.setFiltered(true);
  }
  if (between) between();
  if (key.empty() || !table.locate(keyField, key, {.caseInsensitive = true, .partialKey = false}))
    table.first();
}

}  // namespace ui
