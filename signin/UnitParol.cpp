// The sign-in dialog. Each showing packs the three tables under exclusive use, so only one
// copy of the program can sign in at a time.
#include "signin/UnitParol.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "shop/shop_day.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/progress.h"

TPasswordDlg::TPasswordDlg(const shop::Services& services, shop::ShopDay& day, shop::Windows& windows, QWidget* parent)
    : ui::ModalForm(parent), services_(services), day_(day), windows_(windows) {
  setObjectName(QStringLiteral("PasswordDlg"));
  setWindowTitle(QStringLiteral("Проверка Пользователя"));
  // At 245 pixels wide, as the controls need, a window manager cut the title «Проверка
  // Пользователя» in its title bar; the window is wider, its controls as they stand to one
  // another, in the middle.
  constexpr int kWidth = 300, dx = (kWidth - 245) / 2;
  setClientSize(kWidth, 130);

  Label2 = new QLabel(QStringLiteral("Пользователь:"), this);
  Label2->move(dx + 16, 8);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setEditable(false);  // a name can only be chosen
  ComboBox1->setFont(ui::pixelFont(QStringLiteral("MS Sans Serif"), 13));
  ComboBox1->setGeometry(dx + 16, 24, 217, 24);
  Label2->setBuddy(ComboBox1);
  Label1 = new QLabel(QStringLiteral("Пароль:"), this);
  Label1->move(dx + 16, 49);
  Password = new QLineEdit(this);
  Password->setObjectName(QStringLiteral("Password"));
  ui::showAsPassword(Password);  // "*" for every character
  Password->setGeometry(dx + 16, 67, 217, 21);
  Label1->setBuddy(Password);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setGeometry(dx + 78, 99, 75, 25);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  CancelBtn->setGeometry(dx + 158, 99, 75, 25);
  setDefaultButton(OKBtn);
  setCancelButton(CancelBtn);
  connect(OKBtn, &QPushButton::clicked, this, &TPasswordDlg::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TPasswordDlg::CancelBtnClick);
}

void TPasswordDlg::buffer() { day_.store().writeBack(); }

void TPasswordDlg::FormShow() {
  packFailed_ = false;
  Password->clear();
  ComboBox1->clear();
  ComboBox1->setCurrentIndex(-1);
  store::RecordStore& store = day_.store();
  try {
    ui::Progress progress(this, QStringLiteral("Сжатие таблиц..."));
    store.packAll([&](int done, int total) { progress.report(done, total); });
  } catch (const std::exception& e) {
    // Another copy of the program holds the tables: no sign-in now.
    packFailed_ = true;
    services_.dialogs.error(this, QString::fromStdString(e.what()));
    QTimer::singleShot(0, this, [this] { reject(); });
    return;
  }
  fillNames();
  ComboBox1->setFocus();
}

void TPasswordDlg::fillNames() {
  store::Table& t3 = day_.Table3();
  try {
    t3.open();
    t3.first();
    int count = t3.recordCount();
    for (int i = 0; i < count; ++i) {
      ComboBox1->addItem(QString::fromStdString(t3.text("FAM")));
      t3.next();
    }
  } catch (const std::exception& e) {
    services_.dialogs.error(this, QString::fromStdString(e.what()));
  }
  ComboBox1->setCurrentIndex(-1);
}

std::string TPasswordDlg::chosenName() const {
  return ComboBox1->currentIndex() < 0 ? std::string() : ComboBox1->currentText().toStdString();
}

std::string TPasswordDlg::takePassword() {
  std::string password = Password->text().toStdString();
  Password->clear();
  return password;
}

void TPasswordDlg::OKBtnClick() { accept(); }

void TPasswordDlg::CancelBtnClick() {
  ComboBox1->setCurrentIndex(-1);
  Password->clear();
  reject();
}
