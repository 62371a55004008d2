// The window "Выдача кассет". Its controls come with the work on its part of the shop; for now it
// opens with its caption and size.
#pragma once

#include "app/windows.h"
#include "ui/modal_form.h"

class TForm3 : public ui::ModalForm {
  Q_OBJECT
 public:
  TForm3(const app::Services& services, app::Windows& windows, QWidget* parent);

 private:
  const app::Services& services_;
  app::Windows& windows_;
};
