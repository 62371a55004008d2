// The view the radio groups of a list window choose (one order, one filter), set on the
// table so that the current record stays current when the new view still shows it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace store { class Table; }

namespace ui {

struct ListView {
  std::string order;   // field of the order, empty for physical order
  std::string filter;  // condition, empty to switch the filter off
};

// Opens the table, notes the current record's `keyField`, drops any range, sets the order and
// the filter (text compared without regard to case), runs `between` (a window's own range
// or sums), then finds the noted record again (whole value, any case) in the new view, or
// goes to the first record of the view.
void setListView(store::Table& table, std::string_view keyField, const ListView& view,
                 const std::function<void()>& between = {});

}  // namespace ui
