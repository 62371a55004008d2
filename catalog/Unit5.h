// The cassette editor: one cassette, new or current, checked, confirmed and handed back to the
// catalogue, which writes it. The cassette table stays closed while the editor is open.
#pragma once

#include <memory>

#include "shop/services.h"
#include "shop/shop_day.h"
#include "shop/windows.h"
#include "store/table.h"
#include "ui/modal_form.h"

class QLabel;
class QLineEdit;
class QPushButton;
namespace ui {
class FieldBoxes;
class TextBox;
class UpDown;
}  // namespace ui

class TForm5 : public ui::ModalForm {
  Q_OBJECT
 public:
  TForm5(const shop::Services& services, shop::ShopDay& day, shop::Windows& windows, QWidget* parent);
  ~TForm5() override;

  void Button1Click();  // "Запомнить"
  void Button2Click();  // "Очистить"
  void Button4Click();  // "Выход"

  QLabel* Label1 = nullptr;
  ui::TextBox* Edit1 = nullptr;
  QLabel* Label2 = nullptr;
  ui::TextBox* Edit2 = nullptr;
  QLabel* Label3 = nullptr;
  QLineEdit* Edit3 = nullptr;
  ui::UpDown* UpDown2 = nullptr;
  QLabel* Label4 = nullptr;
  QLineEdit* Edit4 = nullptr;
  ui::UpDown* UpDown1 = nullptr;
  QLabel* Label5 = nullptr;
  ui::TextBox* Edit5 = nullptr;
  QLabel* Label6 = nullptr;
  ui::TextBox* Edit6 = nullptr;
  QLabel* Label7 = nullptr;
  QLineEdit* Edit7 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button4 = nullptr;

 protected:
  void FormShow() override;
  void FormClose() override;

 private:
  // Shows the refusal and puts the focus on the box at fault.
  void refuse(const QString& message, QLineEdit* box);
  void showValues();  // the catalogue's CassValues into the boxes

  const shop::Services& services_;
  shop::ShopDay& day_;
  shop::Windows& windows_;
  store::Bookmark CassEditMark;
  std::unique_ptr<ui::FieldBoxes> fieldBoxes_;  // the boxes over the cassette table's fields
};
