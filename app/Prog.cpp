// The About window: a picture, one line of credit and OK (also Esc).
#include "app/Prog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "app/icon.h"

// Builds the window's controls at fixed pixel positions, each with a Qt parent that deletes it,
// and connects the button's click to Button1Click, which closes the form.
TFormProg::TFormProg(const shop::Services&, shop::Windows&, QWidget* parent) : ui::ModalForm(parent) {
  setObjectName(QStringLiteral("FormProg"));
  setWindowTitle(QStringLiteral("О программе"));
  setClientSize(400, 223);
  Image1 = new QLabel(this);
  Image1->setGeometry(0, 8, 401, 169);
  // A QLabel does not scale its pixmap by default, so the picture is drawn at the label's own
  // size; change both sizes together.
  Image1->setPixmap(app::aboutPicture(401, 169));
  Panel1 = new QFrame(this);
  Panel1->setGeometry(8, 184, 297, 33);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setLineWidth(3);
  auto* credit = new QLabel(QStringLiteral("Программа кассы видеопроката"), Panel1);
  // Constructed on Panel1, the layout installs itself there and sizes the credit.
  auto* layout = new QHBoxLayout(Panel1);
  layout->setContentsMargins(6, 0, 6, 0);
  layout->addWidget(credit);
  Button1 = new QPushButton(QStringLiteral("OK"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(320, 192, 75, 25);
  setCancelButton(Button1);
  connect(Button1, &QPushButton::clicked, this, &TFormProg::Button1Click);
}

void TFormProg::Button1Click() { close(); }
