// The sign-in dialog: packs the tables, offers the employees' names in file order and takes
// the password, which exists in readable form only in its box until the main window takes it.
#pragma once

#include <string>

#include "shop/services.h"
#include "shop/shop_day.h"
#include "shop/windows.h"
#include "ui/modal_form.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TPasswordDlg : public ui::ModalForm {
  Q_OBJECT
 public:
  TPasswordDlg(const shop::Services& services, shop::ShopDay& day, shop::Windows& windows, QWidget* parent);

  // The write-back after every post: the three tables' changes to disk.
  void buffer();

  // What the main window reads after the dialog has closed.
  bool packFailed() const { return packFailed_; }
  std::string chosenName() const;
  // The typed password as UTF-8; the box is cleared.
  std::string takePassword();

  void OKBtnClick();
  void CancelBtnClick();

  QLabel* Label2 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QLabel* Label1 = nullptr;
  QLineEdit* Password = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

 protected:
  void FormShow() override;

 private:
  void fillNames();

  const shop::Services& services_;
  shop::ShopDay& day_;
  shop::Windows& windows_;
  bool packFailed_ = false;
};
