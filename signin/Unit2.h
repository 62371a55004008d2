// The employees window: the administrator sees who the employees are, by name; passwords
// show as a mask.
#pragma once

#include "shop/services.h"
#include "shop/shop_day.h"
#include "shop/windows.h"
#include "ui/modal_form.h"

class QPushButton;
namespace ui { class DataGrid; }

class TForm2 : public ui::ModalForm {
  Q_OBJECT
 public:
  TForm2(const shop::Services& services, shop::ShopDay& day, shop::Windows& windows, QWidget* parent);

  void Button1Click();

  ui::DataGrid* DBGrid1 = nullptr;
  QPushButton* Button1 = nullptr;

 protected:
  void FormShow() override;
  void FormClose() override;

 private:
  const shop::Services& services_;
  shop::ShopDay& day_;
  shop::Windows& windows_;
};
