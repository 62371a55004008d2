// The cassette catalogue: every cassette of the shop in a grid with its statistics, orders,
// filters and quick search; the administrator enters, edits and deletes cassettes from here.
#pragma once

#include <QString>

#include "shop/services.h"
#include "shop/shop_day.h"
#include "shop/windows.h"
#include "store/table.h"
#include "ui/list_form.h"

class QLabel;
class QLineEdit;
class QMouseEvent;
class QPushButton;
namespace ui {
class DataGrid;
class RadioGroup;
}  // namespace ui

// One cassette on its way between the catalogue and the cassette editor, every value as text.
struct TCassValues {
  QString Barcode, Name, Price, Srok, Polka, Studia, Postup;
};

class TFormCass : public ui::ListForm {
  Q_OBJECT
 public:
  TFormCass(const shop::Services& services, shop::ShopDay& day, shop::Windows& windows, QWidget* parent);

  // Published operations.
  // Sets the view the two radio groups choose and shows how many cassettes it holds (and,
  // for the two date views, the sum of their prices); the current cassette stays current
  // when the view still shows it.
  void Sort();
  // Moves to the first cassette of the view whose title begins with `text` (any letter case).
  void Poisk(const QString& text);
  // Writes CassValues as a new cassette (AddMode) or into the cassette at CassListMark.
  // False when the store refused it (the message has been shown; nothing was written). Refused
  // over another counter's change, CassValues are the cassette as that counter left it.
  bool SaveBase();
  // Whether some cassette of the whole table has the code (whole value, any letter case).
  bool ProvCode(const QString& code);

  // Handlers.
  bool FormKeyPress(QKeyEvent* event);  // true when the key was swallowed
  void FormClick();
  void EditPoiskExit();  // the search box lost the focus: emptied and hidden
  void RadioGroup1Click();
  void RadioGroup2Click();
  void DBGrid1DblClick();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();

  ui::RadioGroup* RadioGroup1 = nullptr;
  ui::RadioGroup* RadioGroup2 = nullptr;
  QLabel* Label8 = nullptr;
  QLineEdit* EditPoisk = nullptr;
  ui::DataGrid* DBGrid1 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* LabelRuki = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* LabelSklad = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* LabelAll = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* LabelVydano = nullptr;
  QLabel* Label12 = nullptr;
  QLabel* LabelProsr = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* LabelSumma = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label7 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button4 = nullptr;
  QPushButton* Button3 = nullptr;
  QPushButton* Button1 = nullptr;

  // The cassette the editor works on, and the place the list returns to after it.
  TCassValues CassValues;
  store::Bookmark CassListMark;

 protected:
  void FormShow() override;
  void FormClose() override;
  bool keyPreview(QKeyEvent* event) override { return FormKeyPress(event); }
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void buildControls();
  void countStatistics();
  void openEditor();

  const shop::Services& services_;
  shop::ShopDay& day_;
  shop::Windows& windows_;
};
