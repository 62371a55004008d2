// The review of accumulated discounts: the administrator sees how much each member has
// watched and paid, picks out the members entitled to the discount, and corrects any
// client's figures by typing into the grid.
#pragma once

#include "app/windows.h"
#include "ui/modal_form.h"

class QPushButton;
namespace ui {
class EditGrid;
}

class TFormSkidka : public ui::ModalForm {
  Q_OBJECT
 public:
  TFormSkidka(const app::Services& services, app::Windows& windows, QWidget* parent);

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

  const app::Services& services_;
  app::Windows& windows_;
};
