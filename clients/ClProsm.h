// The client editor: registers a new member, or shows an existing one with the cassettes the
// member holds, lets the administrator change it and every employee take a payment.
#pragma once

#include <memory>
#include <optional>

#include <QString>

#include "shop/services.h"
#include "shop/shop_day.h"
#include "shop/windows.h"
#include "store/values/amount.h"
#include "store/table.h"
#include "ui/modal_form.h"

class QFrame;
class QLabel;
class QPushButton;
namespace ui {
class DataGrid;
class DateBox;
class FieldBoxes;
class TextBox;
class UpDown;
}  // namespace ui

class TFormClProsm : public ui::ModalForm {
  Q_OBJECT
 public:
  TFormClProsm(const shop::Services& services, shop::ShopDay& day, shop::Windows& windows, QWidget* parent);
  ~TFormClProsm() override;

  // Handlers.
  void Button1Click();  // "Запомнить"
  void Button2Click();  // "Очистить"
  void Button3Click();  // "Выход"
  void Button4Click();  // "Принять платеж"

  QLabel* Label1 = nullptr;
  ui::TextBox* EditNomer = nullptr;
  QLabel* Label2 = nullptr;
  ui::TextBox* EditFam = nullptr;
  QLabel* Label3 = nullptr;
  ui::TextBox* EditName = nullptr;
  QLabel* Label4 = nullptr;
  ui::TextBox* EditOt = nullptr;
  QFrame* Panel1 = nullptr;
  QLabel* Label5 = nullptr;  // "Паспорт:"
  QLabel* Label6 = nullptr;
  ui::TextBox* EditSer = nullptr;
  QLabel* Label7 = nullptr;
  ui::TextBox* EditPnom = nullptr;
  QLabel* Label8 = nullptr;
  ui::DateBox* MaskEdit1 = nullptr;
  QLabel* Label9 = nullptr;
  ui::TextBox* EditPkem = nullptr;
  QLabel* Label10 = nullptr;
  ui::TextBox* EditAdr = nullptr;
  QLabel* Label11 = nullptr;
  ui::TextBox* EditTel = nullptr;
  QLabel* Label12 = nullptr;
  ui::TextBox* EditSkidka = nullptr;
  ui::UpDown* UpDown1 = nullptr;
  QLabel* Label13 = nullptr;
  ui::TextBox* EditBal = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button3 = nullptr;
  QPushButton* Button4 = nullptr;
  ui::DataGrid* DBGrid1 = nullptr;

  // The client the editor was shown on, in the client table.
  store::Bookmark ClientEditMark;

 protected:
  void FormShow() override;
  void FormClose() override;

 private:
  void buildControls();
  void setEnabling();
  void showValues();  // the client list's ClientValues into the boxes
  // The checks of "Запомнить" in their order; false when one refused (message shown, focus
  // put where the fault is).
  bool checkEntry();
  bool refuse(const QString& message, QWidget* focus);
  bool checkDate();
  QString confirmationText() const;
  // Reads the amount typed into the payment box; nothing when it was refused (said why).
  std::optional<store::Amount> askPayment();
  // After a refused post of a payment: the member read anew and, when another counter changed
  // its figures since `balanceRead` and `paidRead` were read, the payment added to them (which
  // become the figures read). False when there is nothing to add it to anew.
  bool addPaymentAnew(store::Table& t2, const QString& card, store::Amount amount, store::Amount& balanceRead,
                      store::Amount& paidRead);
  // On a database: the payment added by the server, with the takings, all or nothing.
  void payOnDatabase(store::Table& t2, const QString& card, store::Amount amount, store::Amount cash);
  std::optional<QString> paymentMisfit(const store::Table& t2, const char* field, const char* caption,
                                       store::Amount payment, store::Amount sum) const;
  QString lastPaymentText_;  // the payment as typed, for a refusal
  void showStoreError(const std::exception& e);

  const shop::Services& services_;
  shop::ShopDay& day_;
  shop::Windows& windows_;
  std::unique_ptr<ui::FieldBoxes> fieldBoxes_;  // the boxes over the client table's fields
};
