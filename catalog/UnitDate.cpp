// The date prompt of the history viewer and of the new arrivals.
#include "catalog/UnitDate.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "platform/clock.h"
#include "shop/shared_state.h"
#include "store/values/date.h"
#include "ui/date_box.h"
#include "ui/fonts.h"

// Prompts for one date in a masked box that starts at today. The constructor builds the controls
// once; FormShow refills the box and the label, so text left from an earlier showing is replaced.
// Both button handlers write the shared DateAnswer before they end the dialog, so the answer is
// already in place when the caller goes on, and the next prompt overwrites it.
TDataDlg::TDataDlg(const shop::Services& services, shop::Windows& windows, QWidget* parent)
    : ui::ModalForm(parent), services_(services), windows_(windows) {
  setObjectName(QStringLiteral("DataDlg"));
  setWindowTitle(QStringLiteral("Ввод даты"));
  setClientSize(266, 126);
  Bevel1 = new QFrame(this);
  Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  Bevel1->setGeometry(8, 8, 250, 72);
  Label1 = new QLabel(this);
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setGeometry(16, 14, 234, 20);
  MaskEdit1 = new ui::DateBox(services_.dialogs, this);
  MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
  MaskEdit1->setFont(ui::pixelFont(QStringLiteral("MS Sans Serif"), 16));
  MaskEdit1->setGeometry(88, 40, 90, 28);
  Label1->setBuddy(MaskEdit1);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setGeometry(54, 92, 75, 25);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  CancelBtn->setGeometry(138, 92, 75, 25);
  setDefaultButton(OKBtn);
  setCancelButton(CancelBtn);
  connect(OKBtn, &QPushButton::clicked, this, &TDataDlg::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TDataDlg::CancelBtnClick);
}

void TDataDlg::FormShow() {
  platform::DateTime t = services_.clock.now();
  MaskEdit1->setDateText(QString::fromStdString(store::Date(t.year, t.month, t.day).shortText()));
  MaskEdit1->setFocus();
  Label1->setText(QStringLiteral("Введите дату начала показа:"));
}

void TDataDlg::OKBtnClick() {
  // The text goes out exactly as the box holds it, blanks for untyped places included.
  shop::shared().DateAnswer = MaskEdit1->dateText().toStdString();
  accept();
}

void TDataDlg::CancelBtnClick() {
  // Replaces whatever an earlier prompt left, so an old date cannot pass for this answer.
  shop::shared().DateAnswer = "-";
  reject();
}
