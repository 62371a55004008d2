// The hit parade: the titles of the twenty cassettes issued most often, numbered, for the
// user to edit and save as an RTF document.
#pragma once

#include "shop/services.h"
#include "shop/shop_day.h"
#include "shop/windows.h"
#include "ui/dialogs.h"
#include "ui/modal_form.h"

class QPushButton;
class QTextEdit;

class TFormHit : public ui::ModalForm {
  Q_OBJECT
 public:
  TFormHit(const shop::Services& services, shop::ShopDay& day, shop::Windows& windows, QWidget* parent);

  void Button1Click();  // "Сохранить"
  void Button2Click();  // "Отмена"

  QTextEdit* RichEdit1 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  ui::SaveFileRequest SaveDialog1;

 protected:
  void FormShow() override;

 private:
  const shop::Services& services_;
  shop::ShopDay& day_;
  shop::Windows& windows_;
};
