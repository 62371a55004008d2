// The client list: the members of the club with their statistics, orders, filters and
// searches. Its published operations find clients for the client editor and the issue window
// and write the editor's values into the client table.
#pragma once

#include <QString>

#include "shop/services.h"
#include "shop/shop_day.h"
#include "shop/windows.h"
#include "store/table.h"
#include "ui/list_form.h"

class QLabel;
class QLineEdit;
class QPushButton;
namespace ui {
class DataGrid;
class RadioGroup;
}  // namespace ui

// One client on the way between the list and the editor, every value as the editor's boxes
// hold it: the passport date as short date text, the discount as a whole number, the balance
// as currency text.
struct TClientValues {
  QString Nomer, Familia, Name, Otchestvo, Seria, Pasport, Data_Pasp, Kem_Vydan, Adres, Telefon,
      Skidka, Balans;
};

class TFormClient : public ui::ListForm {
  Q_OBJECT
 public:
  TFormClient(const shop::Services& services, shop::ShopDay& day, shop::Windows& windows, QWidget* parent);

  // Published operations.
  // Applies the order of RadioGroup1 and the filter of RadioGroup2; the current client stays
  // current when the new view still shows it, otherwise the first client of the view is.
  void sort();
  // Makes current the first client of the view whose surname begins with `text` (any letter
  // case), or says there is none.
  void Poisk(const QString& text);
  // Whether a client has the card number (whole value, any letter case); that client becomes
  // current. Opens the client table when closed and switches its filter off. Throws
  // StoreError when the table cannot be opened.
  bool PoiskNomer(const QString& card);
  // Whether a client has all four of surname, name, patronymic and passport number (whole
  // values, any letter case); that client becomes current. The filter is switched off.
  bool PoiskFam(const QString& familia, const QString& name, const QString& otchestvo,
                const QString& pasport);
  // Writes ClientValues as a new client (AddMode) or into the client at ClientListMark. Every
  // value is converted before a record is touched, so a refusal (its message shown) leaves
  // the table as it was. The written client is current afterwards. Refused over another
  // counter's change, ClientValues are the client as that counter left it.
  bool SaveClient();

  // Handlers.
  bool FormKeyPress(QKeyEvent* event);  // true when the key was swallowed
  void EditPoiskExit();
  void RadioGroup1Click();
  void RadioGroup2Click();
  void DBGrid1DblClick();
  void Button1Click();
  void Button2Click();
  void Button4Click();
  void Button5Click();

  ui::RadioGroup* RadioGroup1 = nullptr;
  ui::RadioGroup* RadioGroup2 = nullptr;
  ui::DataGrid* DBGrid1 = nullptr;
  QLineEdit* EditPoisk = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* LabelAll = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* LabelDolg = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* LabelDolgSumm = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* LabelSkidka = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label4 = nullptr;
  QPushButton* Button5 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button4 = nullptr;
  QPushButton* Button1 = nullptr;

  // The client the editor works on, and the place the list returns to after it (empty once
  // a new client has been written).
  TClientValues ClientValues;
  store::Bookmark ClientListMark;

 protected:
  void FormShow() override;
  void FormClose() override;
  bool keyPreview(QKeyEvent* event) override { return FormKeyPress(event); }

 private:
  void buildControls();
  void countStatistics();
  void openEditor();

  const shop::Services& services_;
  shop::ShopDay& day_;
  shop::Windows& windows_;
};
