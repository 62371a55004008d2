// The employees window orders the employee table by name while it is open and gives it back
// in file order, which the next sign-in lists.
#include "signin/Unit2.h"

#include <QPushButton>

#include "shop/shop_day.h"
#include "ui/data_grid.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"

namespace {
// As wide as the longest password the shop takes, whatever is stored.
const QString kPasswordMask = QStringLiteral("**********");
}  // namespace

TForm2::TForm2(const shop::Services& services, shop::ShopDay& day, shop::Windows& windows, QWidget* parent)
    : ui::ModalForm(parent), services_(services), day_(day), windows_(windows) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QStringLiteral("Ввод пользователей"));
  setFont(ui::pixelFont(QStringLiteral("MS Sans Serif"), 11));
  setClientSize(496, 148);  // 504 × 175 with the border and caption
  DBGrid1 = new ui::DataGrid(this);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->setGeometry(8, 8, 380, 129);
  DBGrid1->setAccessibleName(QStringLiteral("Работники"));
  DBGrid1->bind(&day_.Table3(),
                {{QStringLiteral("FAM"), QStringLiteral("Фамилия"), 36, {}},
                 {QStringLiteral("PAROL"), QStringLiteral("Пароль"), 23,
                  [](const QString&) { return kPasswordMask; }}});
  DBGrid1->setEnabled(false);  // no focus, no scrolling, no input
  Button1 = new QPushButton(QStringLiteral("Выход"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(408, 112, 75, 25);
  setCancelButton(Button1);  // Esc leaves, as in every window
  connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
}

void TForm2::FormShow() {
  store::Table& t3 = day_.Table3();
  try {
    t3.open();
    t3.setFiltered(false);
    t3.setOrder("FAM");
    t3.cancelRange();
    t3.first();
  } catch (const std::exception& e) {
    services_.dialogs.error(this, QString::fromStdString(e.what()));
  }
  DBGrid1->sync();
}

void TForm2::FormClose() {
  store::Table& t3 = day_.Table3();
  try {
    t3.setFiltered(false);
    if (t3.isOpen()) {
      t3.cancelRange();
      t3.setOrder("");
      t3.first();
      t3.checkBrowseMode();
    } else {
      t3.setOrder("");
    }
  } catch (const std::exception& e) {
    services_.dialogs.error(this, QString::fromStdString(e.what()));
  }
}

void TForm2::Button1Click() { close(); }
