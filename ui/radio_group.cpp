// Items stacked top to bottom, in one column unless the window asks for more.
#include "ui/radio_group.h"

#include <algorithm>

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

namespace ui {

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), buttons_(new QButtonGroup(this)) {
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(8, 4, 8, 4);
  layout->setSpacing(0);
  // The id is the item's place in the list, so itemIndex() can return checkedId() as it is: -1
  // while nothing is chosen.
  for (int i = 0; i < items.size(); ++i) buttons_->addButton(new QRadioButton(items[i], this), i);
  // Comes after the layout and the buttons exist, since it casts layout() and counts the buttons.
  setColumns(1);
  connect(buttons_, &QButtonGroup::idClicked, this, &RadioGroup::clicked);
}

int RadioGroup::itemIndex() const { return buttons_->checkedId(); }

void RadioGroup::setItemIndex(int index) {
  // An index without a button, such as -1, leaves the present choice standing.
  if (QAbstractButton* b = buttons_->button(index)) b->setChecked(true);
}

int RadioGroup::count() const { return buttons_->buttons().size(); }

QAbstractButton* RadioGroup::item(int index) const { return buttons_->button(index); }

void RadioGroup::setColumns(int columns) {
  columns = std::max(1, columns);
  auto* grid = static_cast<QGridLayout*>(layout());
  int n = count();
  // Rounded up: 5 items in 2 columns give 3 rows, so item 3 lands at row 0, column 1.
  int perColumn = (n + columns - 1) / columns;
  for (int i = 0; i < n; ++i) {
    grid->removeWidget(item(i));
    grid->addWidget(item(i), perColumn ? i % perColumn : 0, perColumn ? i / perColumn : 0);
  }
}

}  // namespace ui
