// The window "Редактирование кассет". Its controls come with the work on its part of the shop; for now it
// opens with its caption and size.
#pragma once

#include "app/windows.h"
#include "ui/modal_form.h"

class TForm5 : public ui::ModalForm {
  Q_OBJECT
 public:
  TForm5(const app::Services& services, app::Windows& windows, QWidget* parent);

 private:
  const app::Services& services_;
  app::Windows& windows_;
};
