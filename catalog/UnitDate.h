// The date prompt: asks for one date and hands the typed text back through DateAnswer ("-"
// when cancelled). It checks nothing beyond what its masked box allows; callers do.
#pragma once

#include "shop/services.h"
#include "shop/windows.h"
#include "ui/modal_form.h"

class QFrame;
class QLabel;
class QPushButton;
namespace ui { class DateBox; }

class TDataDlg : public ui::ModalForm {
  Q_OBJECT
 public:
  TDataDlg(const shop::Services& services, shop::Windows& windows, QWidget* parent);

  void OKBtnClick();
  void CancelBtnClick();

  QFrame* Bevel1 = nullptr;
  QLabel* Label1 = nullptr;
  ui::DateBox* MaskEdit1 = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

 protected:
  void FormShow() override;

 private:
  const shop::Services& services_;
  shop::Windows& windows_;
};
