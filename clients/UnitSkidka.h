// The review of accumulated discounts: the administrator sees how much each member has
// watched and paid, picks out the members entitled to the discount, and corrects any
// client's figures by typing into the grid.
#pragma once

#include "shop/services.h"
#include "shop/shop_day.h"
#include "shop/windows.h"
#include "ui/modal_form.h"

class QPushButton;
namespace ui {
class EditGrid;
}

class TFormSkidka : public ui::ModalForm {
  Q_OBJECT
 public:
  TFormSkidka(const shop::Services& services, shop::ShopDay& day, shop::Windows& windows, QWidget* parent);

  // Handlers.
  void Button1Click();  // "Выход"
  void Button2Click();  // the entitled clients only

  ui::EditGrid* DBGrid1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button1 = nullptr;

 protected:
  void FormShow() override;
  void FormClose() override;

 private:
  void showStoreError(const std::exception& e);

  const shop::Services& services_;
  shop::ShopDay& day_;
  shop::Windows& windows_;
};
