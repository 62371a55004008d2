// The employees window: the administrator sees who the employees are, by name; passwords
// show as a mask.
#pragma once

#include "app/windows.h"
#include "ui/modal_form.h"

class QPushButton;
namespace ui { class DataGrid; }

class TForm2 : public ui::ModalForm {
  Q_OBJECT
 public:
  TForm2(const app::Services& services, app::Windows& windows, QWidget* parent);

  void Button1Click();

  ui::DataGrid* DBGrid1 = nullptr;
  QPushButton* Button1 = nullptr;

 protected:
  void FormShow() override;
  void FormClose() override;

 private:
  const app::Services& services_;
  app::Windows& windows_;
};
