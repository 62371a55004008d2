// The history viewer has no button: it closes through its close box or Esc.
#include "journal/UnitHistory.h"

#include <QPlainTextEdit>

TFormHistory::TFormHistory(const shop::Services& services, shop::Windows& windows, QWidget* parent)
    : ui::ModalForm(parent), services_(services), windows_(windows) {
  setObjectName(QStringLiteral("FormHistory"));
  setWindowTitle(QStringLiteral("История"));
  setClientSize(592, 473);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setGeometry(8, 8, 577, 457);
  Memo1->setAccessibleName(QStringLiteral("Журнал дня"));
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void TFormHistory::showText(const QString& text) {
  text_ = text;
  showModal();
}

void TFormHistory::FormShow() {
  QString shown = text_;
  // CR LF, and a lone CR as the old editor took it: each a line break, empty lines kept.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  Memo1->setPlainText(shown);
}
