// A framed group of radio buttons with an item index, as the list windows use for their
// order and filter choices.
#pragma once

#include <QGroupBox>
#include <QStringList>

class QAbstractButton;
class QButtonGroup;

namespace ui {

class RadioGroup : public QGroupBox {
  Q_OBJECT
 public:
  RadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);

  int itemIndex() const;
  // Chooses an item without running the click handler.
  void setItemIndex(int index);
  int count() const;
  QAbstractButton* item(int index) const;
  // Lays the items out in that many columns, filled top to bottom, then left to right.
  void setColumns(int columns);

 signals:
  // The user chose an item (by click or keys).
  void clicked(int index);

 private:
  QButtonGroup* buttons_;
};

}  // namespace ui
