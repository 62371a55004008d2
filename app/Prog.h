// The About window.
#pragma once

#include "shop/services.h"
#include "shop/windows.h"
#include "ui/modal_form.h"

// A modal form whose controls are made in the constructor and owned through Qt's parent links,
// never deleted here.
class QFrame;
class QLabel;
class QPushButton;

class TFormProg : public ui::ModalForm {
  Q_OBJECT
 public:
  TFormProg(const shop::Services& services, shop::Windows& windows, QWidget* parent);

  void Button1Click();

  QLabel* Image1 = nullptr;
  QFrame* Panel1 = nullptr;
  QPushButton* Button1 = nullptr;
};
